/* A read-only FUSE view of a folder that answers every request after a fixed delay, like a file share
 * across a network: requests made in parallel wait in parallel.
 *
 *   latency_fs [--names-only] SOURCE MOUNTPOINT DELAY_MS [COUNTS_FILE]
 *
 * Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT). The kernel keeps no attributes or
 * names between requests, so every tool pays each request it makes. With COUNTS_FILE, the number of
 * requests of each kind is kept written there (every 50 ms); creating COUNTS_FILE.reset sets them to zero.
 * With --names-only the listings give names without entry types (as some network and FUSE file systems
 * answer), so a tool learns each entry's type only from a request of its own.
 *
 * Written in C so that the layer's own processor time stays far below the delay it imitates: many
 * requests in flight at once must not queue behind the layer itself.
 */

#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

/* Kept in the order the counts file lists them. */
enum op { OP_ACCESS, OP_GETATTR, OP_OPEN, OP_OPENDIR, OP_READ, OP_READDIR, OP_READLINK, OP_STATFS, OP_COUNT };
static const char* const op_names[OP_COUNT] = {"access", "getattr", "open",     "opendir",
                                               "read",   "readdir", "readlink", "statfs"};

/* Enough for every request the kernel sends at once: the layer must never be what limits concurrency. */
enum { WORKER_THREADS = 64 };

static const char usage[] =
    "usage: latency_fs [--names-only] SOURCE MOUNTPOINT DELAY_MS [COUNTS_FILE]\n"
    "A read-only FUSE view of SOURCE at MOUNTPOINT that answers each request after DELAY_MS\n"
    "milliseconds; with COUNTS_FILE, the requests of each kind are kept written there.\n";

static char source[PATH_MAX];
static struct timespec delay;
static int names_only;
static atomic_ulong counts[OP_COUNT];

static void wait_for(enum op op) {
    atomic_fetch_add_explicit(&counts[op], 1, memory_order_relaxed);
    struct timespec left = delay;
    while ((left.tv_sec || left.tv_nsec) && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/* The path under SOURCE; fails (ENAMETOOLONG) rather than cut a path short. */
static int real_path(const char* path, char* out) {
    int n = snprintf(out, PATH_MAX, "%s%s", source, path);
    return n < 0 || n >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static int lfs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    wait_for(OP_GETATTR);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    struct stat s;
    if (lstat(real, &s) != 0)
        return -errno;
    /* The same fields as ever: block counts and devices stay zero. */
    memset(st, 0, sizeof *st);
    st->st_mode = s.st_mode;
    st->st_nlink = s.st_nlink;
    st->st_uid = s.st_uid;
    st->st_gid = s.st_gid;
    st->st_size = s.st_size;
    st->st_atim = s.st_atim;
    st->st_mtim = s.st_mtim;
    st->st_ctim = s.st_ctim;
    st->st_ino = s.st_ino;
    return 0;
}

static int lfs_opendir(const char* path, struct fuse_file_info* fi) {
    (void)fi;
    wait_for(OP_OPENDIR);
    char real[PATH_MAX];
    struct stat s;
    if (real_path(path, real) || stat(real, &s) != 0 || !S_ISDIR(s.st_mode))
        return -ENOTDIR;
    return 0;
}

static int lfs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    wait_for(OP_READDIR);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    DIR* dir = opendir(real);
    if (!dir)
        return -errno;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(dir);
        if (!e)
            break;
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        if (names_only) {
            /* A bare name: the kernel hands it on with the type unknown. */
            fill(buf, e->d_name, NULL, 0, 0);
            continue;
        }
        /* The entry type comes with the listing, as file-share protocols give it. */
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat s;
            if (fstatat(dirfd(dir), e->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(s.st_mode) ? DT_LNK : S_ISDIR(s.st_mode) ? DT_DIR : DT_REG;
        }
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_mode = type == DT_LNK ? S_IFLNK : type == DT_DIR ? S_IFDIR : S_IFREG;
        st.st_ino = e->d_ino;
        fill(buf, e->d_name, &st, 0, 0);
    }
    res = errno ? -errno : 0;
    closedir(dir);
    return res;
}

static int lfs_readlink(const char* path, char* buf, size_t size) {
    wait_for(OP_READLINK);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    if (size == 0)
        return -EINVAL;
    ssize_t n = readlink(real, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int lfs_access(const char* path, int mode) {
    wait_for(OP_ACCESS);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    return access(real, mode) == 0 ? 0 : -EACCES;
}

static int lfs_statfs(const char* path, struct statvfs* sv) {
    wait_for(OP_STATFS);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    return statvfs(real, sv) == 0 ? 0 : -errno;
}

static int lfs_open(const char* path, struct fuse_file_info* fi) {
    wait_for(OP_OPEN);
    char real[PATH_MAX];
    int res = real_path(path, real);
    if (res)
        return res;
    int fd = open(real, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int lfs_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)path;
    wait_for(OP_READ);
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int lfs_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int lfs_releasedir(const char* path, struct fuse_file_info* fi) {
    (void)path, (void)fi;
    return 0;
}

/* Uncounted and without delay: the view has no extended attributes, and says so on every request. */
static int lfs_getxattr(const char* path, const char* name, char* value, size_t size) {
    (void)path, (void)name, (void)value, (void)size;
    return -ENOTSUP;
}

static int lfs_listxattr(const char* path, char* list, size_t size) {
    (void)path, (void)list, (void)size;
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = lfs_getattr,
    .readlink = lfs_readlink,
    .open = lfs_open,
    .read = lfs_read,
    .statfs = lfs_statfs,
    .release = lfs_release,
    .getxattr = lfs_getxattr,
    .listxattr = lfs_listxattr,
    .opendir = lfs_opendir,
    .readdir = lfs_readdir,
    .releasedir = lfs_releasedir,
    .access = lfs_access,
};

static void write_counts(const char* file) {
    char tmp[PATH_MAX], reset[PATH_MAX];
    snprintf(tmp, sizeof tmp, "%s.tmp", file);
    snprintf(reset, sizeof reset, "%s.reset", file);
    if (access(reset, F_OK) == 0) {
        for (int i = 0; i < OP_COUNT; ++i)
            atomic_store(&counts[i], 0);
        unlink(reset);
    }
    FILE* f = fopen(tmp, "w");
    if (!f)
        return;
    for (int i = 0; i < OP_COUNT; ++i) {
        unsigned long n = atomic_load(&counts[i]);
        if (n)
            fprintf(f, "%s %lu\n", op_names[i], n);
    }
    /* Only a whole file replaces the last one, so a reader never sees half of it. */
    if (fclose(f) == 0)
        rename(tmp, file);
    else
        unlink(tmp);
}

static void* keep_counts(void* file) {
    const struct timespec period = {0, 50 * 1000 * 1000};
    for (;;) {
        write_counts(file);
        nanosleep(&period, NULL);
    }
    return NULL;
}

int main(int argc, char* argv[]) {
    const char* args[4];
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--names-only"))
            names_only = 1;
        else if (n < 4)
            args[n++] = argv[i];
        else
            n = 5;
    }
    if (n < 3 || n > 4) {
        fputs(usage, stderr);
        return 1;
    }
    char* end;
    double ms = strtod(args[2], &end);
    if (end == args[2] || *end || !isfinite(ms) || ms < 0 || ms > 1e6) {
        fprintf(stderr, "latency_fs: DELAY_MS must be a number of milliseconds, not \"%s\"\n", args[2]);
        return 1;
    }
    double ns = ms * 1e6;
    delay.tv_sec = (time_t)(ns / 1e9);
    delay.tv_nsec = (long)(ns - (double)delay.tv_sec * 1e9);
    if (!realpath(args[0], source)) {
        fprintf(stderr, "latency_fs: %s: %s\n", args[0], strerror(errno));
        return 1;
    }
    /* "/" under SOURCE must name SOURCE itself, so the root is kept without its own trailing slash. */
    if (!strcmp(source, "/"))
        source[0] = '\0';

    if (n == 4) {
        if (strlen(args[3]) + sizeof ".reset" > PATH_MAX) {
            fprintf(stderr, "latency_fs: %s: %s\n", args[3], strerror(ENAMETOOLONG));
            return 1;
        }
        pthread_t counter;
        if (pthread_create(&counter, NULL, keep_counts, (void*)args[3]) != 0) {
            fputs("latency_fs: cannot start the thread that writes the counts\n", stderr);
            return 1;
        }
        pthread_detach(counter);
    }

    struct fuse_args fargs = FUSE_ARGS_INIT(0, NULL);
    if (fuse_opt_add_arg(&fargs, argv[0]) || fuse_opt_add_arg(&fargs, "-o") ||
        fuse_opt_add_arg(&fargs, "ro,default_permissions,attr_timeout=0,entry_timeout=0,negative_timeout=0,"
                                 "allow_other")) {
        fputs("latency_fs: out of memory\n", stderr);
        return 1;
    }
    struct fuse* fuse = fuse_new(&fargs, &operations, sizeof operations, NULL);
    fuse_opt_free_args(&fargs);
    if (!fuse)
        return 1;
    int status = 1;
    if (fuse_mount(fuse, args[1]) == 0) {
        struct fuse_session* session = fuse_get_session(fuse);
        if (fuse_set_signal_handlers(session) == 0) {
            struct fuse_loop_config* config = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(config, WORKER_THREADS);
            /* Idle workers stay, so a burst of requests finds them ready. */
            fuse_loop_cfg_set_idle_threads(config, WORKER_THREADS);
            status = fuse_loop_mt(fuse, config) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(config);
            fuse_remove_signal_handlers(session);
        }
        fuse_unmount(fuse);
    }
    fuse_destroy(fuse);
    return status;
}
