#!/usr/bin/python3
"""A read-only FUSE view of a folder that answers every request after a fixed delay, like a file share
across a network: requests made in parallel wait in parallel.

  bench/latency_fs.py [--names-only] SOURCE MOUNTPOINT DELAY_MS [COUNTS_FILE]

Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT). The kernel keeps no attributes or
names between requests, so every tool pays each request it makes. With COUNTS_FILE, the number of
requests of each kind is kept written there (every 50 ms); creating COUNTS_FILE.reset sets them to zero.
With --names-only the listings give names without entry types (as some network and FUSE file systems
answer), so a tool learns each entry's type only from a request of its own.
"""

import collections
import errno
import os
import stat
import sys
import threading
import time

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class LatencyFS(Operations):
    def __init__(self, source, delay, names_only=False):
        self.source = source
        self.delay = delay
        self.names_only = names_only
        self.counts = collections.Counter()
        self.lock = threading.Lock()

    def _wait(self, op):
        with self.lock:
            self.counts[op] += 1
        if self.delay > 0:
            time.sleep(self.delay)

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        self._wait("getattr")
        try:
            st = os.lstat(self._real(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime",
                "st_ino")
        return {k: getattr(st, k) for k in keys}

    def opendir(self, path):
        self._wait("opendir")
        if not os.path.isdir(self._real(path)):
            raise FuseOSError(errno.ENOTDIR)
        return 0

    def readdir(self, path, fh):
        self._wait("readdir")
        try:
            entries = list(os.scandir(self._real(path)))
        except OSError as e:
            raise FuseOSError(e.errno)
        yield "."
        yield ".."
        if self.names_only:
            # A bare name: the kernel hands it on with the type unknown.
            for e in entries:
                yield e.name
            return
        # The entry type comes with the listing, as file-share protocols give it.
        for e in entries:
            if e.is_symlink():
                mode = stat.S_IFLNK
            elif e.is_dir(follow_symlinks=False):
                mode = stat.S_IFDIR
            else:
                mode = stat.S_IFREG
            yield (e.name, {"st_mode": mode, "st_ino": e.inode()}, 0)

    def releasedir(self, path, fh):
        return 0

    def readlink(self, path):
        self._wait("readlink")
        return os.readlink(self._real(path))

    def access(self, path, amode):
        self._wait("access")
        if not os.access(self._real(path), amode):
            raise FuseOSError(errno.EACCES)
        return 0

    def statfs(self, path):
        self._wait("statfs")
        sv = os.statvfs(self._real(path))
        return {k: getattr(sv, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                            "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        self._wait("open")
        return os.open(self._real(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self._wait("read")
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    args = [a for a in sys.argv[1:] if a != "--names-only"]
    if len(args) < 3:
        sys.exit(__doc__)
    source, mountpoint, delay_ms = args[0], args[1], float(args[2])
    counts_file = args[3] if len(args) > 3 else None
    fs = LatencyFS(os.path.abspath(source), delay_ms / 1000.0, "--names-only" in sys.argv[1:])

    def keep_counts():
        while counts_file:
            if os.path.exists(counts_file + ".reset"):
                with fs.lock:
                    fs.counts.clear()
                os.unlink(counts_file + ".reset")
            with fs.lock:
                text = "".join(f"{op} {n}\n" for op, n in sorted(fs.counts.items()))
            with open(counts_file + ".tmp", "w") as f:
                f.write(text)
            os.replace(counts_file + ".tmp", counts_file)
            time.sleep(0.05)

    threading.Thread(target=keep_counts, daemon=True).start()
    FUSE(fs, mountpoint, foreground=True, ro=True, nothreads=False, default_permissions=True,
         attr_timeout=0, entry_timeout=0, negative_timeout=0, allow_other=True)


if __name__ == "__main__":
    main()
