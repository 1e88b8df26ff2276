#include "transfer/calc/office_process.h"

#include "platform/url_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace darvick::calc {

namespace fs = std::filesystem;

namespace {

// The office keeps its pipe files in the first of these folders it can write to.
constexpr const char* kPipeFolders[] = {"/tmp", "/var/tmp"};

} // namespace

std::string fileUrlOf(const std::string& path) {
    return "file://" + paths::percentEncoded(path);
}

namespace {

bool tryLock(const std::string& lockPath) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // A folder without a lock never belonged to a running office, unless one is being started
        // there right now (the lock comes a moment after the folder).
        struct stat st {};
        std::string folder = lockPath.substr(0, lockPath.rfind('/'));
        return errno == ENOENT && stat(folder.c_str(), &st) == 0 && st.st_mtime < time(nullptr) - 60;
    }
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A small file read whole with plain system calls ("" when it can't be read): a file below /proc whose
// process ends while it is read makes the read fail, which the standard streams turn into an exception.
std::string readSmallFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The process folders below /proc, closed however the scan ends: these scans run on the watchdog's
// thread as well, and an exception leaving one must not leave the folder open behind it.
class ProcFolder {
public:
    ProcFolder() : dir_(opendir("/proc")) {}
    ~ProcFolder() {
        if (dir_)
            closedir(dir_);
    }
    ProcFolder(const ProcFolder&) = delete;
    ProcFolder& operator=(const ProcFolder&) = delete;
    // The next entry named by a process id, or nullptr at the end.
    const char* nextProcess() {
        while (dirent* e = dir_ ? readdir(dir_) : nullptr)
            if (std::isdigit(static_cast<unsigned char>(e->d_name[0])))
                return e->d_name;
        return nullptr;
    }

private:
    DIR* dir_;
};

std::set<unsigned long> socketInodesOfGroup(pid_t group) {
    std::set<unsigned long> inodes;
    ProcFolder proc;
    while (const char* name = proc.nextProcess()) {
        std::string base = std::string("/proc/") + name;
        if (getpgid(std::atoi(name)) != group)
            continue;
        std::error_code ec;
        // Incremented with an error code: the process may end while its descriptors are listed.
        for (fs::directory_iterator fd(base + "/fd", ec), end; !ec && fd != end; fd.increment(ec)) {
            std::error_code ec2;
            std::string target = fs::read_symlink(fd->path(), ec2).string();
            if (target.rfind("socket:[", 0) == 0)
                inodes.insert(std::strtoul(target.c_str() + 8, nullptr, 10));
        }
    }
    return inodes;
}

} // namespace

std::vector<std::string> officeArguments(const OfficeLaunch& launch, const std::string& profileFolder,
                                         const std::string& pipeName) {
    std::vector<std::string> args = {launch.programDir + "/soffice"};
    if (launch.headless) {
        args.push_back("--headless");
        args.push_back("--invisible");
    }
    for (const char* a : {"--norestore", "--nologo", "--nodefault", "--nolockcheck"})
        args.push_back(a);
    args.push_back("-env:UserInstallation=" + fileUrlOf(profileFolder));
    args.push_back("--accept=pipe,name=" + pipeName + ";urp;StarOffice.ComponentContext");
    return args;
}

std::string OfficeLaunch::defaultProgramDir() {
#ifdef DARVICK_OFFICE_PROGRAM_DIR
    return DARVICK_OFFICE_PROGRAM_DIR;
#else
    return "/usr/lib/libreoffice/program";
#endif
}

bool OfficeLaunch::canShowWindows() const {
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(programDir, ec)) {
        std::string name = f.path().filename().string();
        if (name.rfind("libvclplug_", 0) == 0)
            return true;
    }
    return false;
}

std::string defaultOfficeWorkRoot() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.cache";
    else
        base = "/tmp";
    return base + "/Velmoran/Darvick/office";
}

namespace {

constexpr const char* kPipeListName = "pipes";
// Written for an office that outlives its owner: its pipe name and process id, for the next start.
constexpr const char* kReuseName = "reuse";

void removeSockets(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        struct stat st {};
        if (lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
            unlink(p.c_str());
    }
}

} // namespace

std::string officeVersionFrom(const std::string& bootstraprc) {
    std::istringstream lines(bootstraprc);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("ProductKey=", 0) != 0)
            continue;
        std::string version = line.substr(line.find_last_of(" =") + 1);
        const bool wellFormed = !version.empty() &&
                                std::isdigit(static_cast<unsigned char>(version.front())) &&
                                std::isdigit(static_cast<unsigned char>(version.back())) &&
                                version.find("..") == std::string::npos &&
                                version.find_first_not_of("0123456789.") == std::string::npos;
        return wellFormed ? version : std::string();
    }
    return {};
}

namespace {

// An office takes a profile that has recorded no version for one of a new version, and then spends
// three to four seconds of every start checking its drawing back end, which none of our documents
// need: the fresh profile records the installed version as seen. Without one, the office starts
// as it would. The profile also carries the language of the office's menus when one is asked for.
void seedProfile(const std::string& profile, const std::string& programDir, const std::string& uiLocale) {
    std::ifstream rc(programDir + "/bootstraprc");
    std::stringstream text;
    text << rc.rdbuf();
    const std::string version = officeVersionFrom(text.str());
    if (version.empty() && uiLocale.empty())
        return;
    std::error_code ec;
    fs::create_directories(profile + "/user", ec);
    std::ofstream out(profile + "/user/registrymodifications.xcu", std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    if (!version.empty())
        out << "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
               "oor:op=\"fuse\"><value>"
            << version << "</value></prop></item>\n";
    if (!uiLocale.empty())
        out << "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" "
               "oor:op=\"fuse\"><value>"
            << uiLocale << "</value></prop></item>\n";
    out << "</oor:items>\n";
}

// What a kept profile was made for: a profile goes on to an office of the same installation and
// menu language only.
std::string profileStamp(const std::string& programDir, const std::string& uiLocale) {
    std::ifstream rc(programDir + "/versionrc");
    std::stringstream text;
    text << programDir << '\n' << uiLocale << '\n' << rc.rdbuf();
    return text.str();
}

constexpr const char* kStampName = "stamp";

} // namespace

std::string keptProfileFolder(const std::string& workRoot) {
    std::string root = workRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root + "-profile";
}

void removeStaleOfficeFolders(const std::string& workRoot) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(workRoot, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("office-", 0) != 0 || !entry.is_directory(ec))
            continue;
        if (!tryLock(entry.path().string() + "/lock"))
            continue;
        std::ifstream list(entry.path() / kPipeListName);
        std::vector<std::string> pipes;
        for (std::string line; std::getline(list, line);)
            if (line.find("/OSL_PIPE_") != std::string::npos)
                pipes.push_back(line);
        removeSockets(pipes);
        fs::remove_all(entry.path(), ec);
    }
}

std::vector<RunningOffice> findRunningOffices(const std::string& workRoot) {
    std::vector<RunningOffice> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(workRoot, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("office-", 0) != 0 || !entry.is_directory(ec))
            continue;
        std::ifstream reuse(entry.path() / kReuseName);
        RunningOffice office;
        long pid = 0;
        if (!(reuse >> office.pipeName >> pid) || pid <= 1)
            continue;
        office.pid = static_cast<pid_t>(pid);
        office.folder = entry.path().string();
        // The lock is held while the office runs; a free one belongs to an office that has ended.
        if (tryLock(office.folder + "/lock") || ::kill(office.pid, 0) != 0)
            continue;
        found.push_back(std::move(office));
    }
    return found;
}

OfficeProcess::~OfficeProcess() {
    if (pid_ > 0 || !folder_.empty())
        finish(std::chrono::milliseconds(0));
}

std::string OfficeProcess::connectUrl() const {
    return "uno:pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext";
}

bool OfficeProcess::start(const OfficeLaunch& launch) {
    static std::atomic<unsigned> counter{0};
    error_.clear();
    std::string soffice = launch.programDir + "/soffice";
    if (access(soffice.c_str(), X_OK) != 0) {
        error_ = soffice + ": " + std::strerror(errno);
        return false;
    }
    // The bridge writes to the office's pipe without asking the system to spare us the signal: an
    // office that dies while a call is on its way would end this program with SIGPIPE instead of
    // failing the call. (The office itself gets the default back when it is started.)
    struct sigaction pipeAction {};
    if (sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) {
        pipeAction.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &pipeAction, nullptr);
    }
    std::string root = launch.workRoot.empty() ? defaultOfficeWorkRoot() : launch.workRoot;
    std::error_code ec;
    fs::create_directories(root, ec);
    removeStaleOfficeFolders(root);
    workRoot_ = root;
    std::string templ = root + "/office-XXXXXX";
    if (!mkdtemp(templ.data())) {
        error_ = root + ": " + std::strerror(errno);
        return false;
    }
    folder_ = templ;
    // Inherited by the office on purpose: while it runs, its folder is never taken for stale.
    lockFd_ = ::open((folder_ + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = folder_ + ": " + std::strerror(errno);
        return false;
    }
    // A headless office starts from the profile an earlier one left: a profile's first start costs
    // the office half a second more (its extension registries are made then).
    keepProfile_ = false;
    fromKept_ = false;
    stamp_.clear();
    if (launch.headless) {
        stamp_ = profileStamp(launch.programDir, launch.uiLocale);
        const std::string kept = keptProfileFolder(root);
        if (readSmallFile(kept + "/" + kStampName) == stamp_) {
            fs::copy(kept + "/profile", folder_ + "/profile", fs::copy_options::recursive, ec);
            fromKept_ = !ec;
            if (ec)
                fs::remove_all(folder_ + "/profile", ec);
        } else {
            keepProfile_ = true;
        }
    }
    if (!fs::exists(folder_ + "/profile", ec)) {
        fs::create_directory(folder_ + "/profile", ec);
        seedProfile(folder_ + "/profile", launch.programDir, launch.uiLocale);
    }
    fs::create_directory(folder_ + "/tmp", ec);
    pipeName_ = "darvick_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                templ.substr(templ.size() - 6);

    std::vector<std::string> args = officeArguments(launch, folder_ + "/profile", pipeName_);
    // The launcher script only finds its own folder and sets one variable before it runs the office's
    // own launcher: that one is run directly where it is found, without the shell and its helpers
    // (about 30 ms of each start).
    std::string launcher = launch.programDir + "/oosplash";
    const bool direct = access(launcher.c_str(), X_OK) == 0;
    if (direct)
        args[0] = launcher;
    else
        launcher = soffice;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its own temporary folder keeps whatever the office leaves there inside our work folder.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0 &&
            !(direct && std::strncmp(*e, "SAL_ENABLE_FILE_LOCKING=", 24) == 0))
            envText.emplace_back(*e);
    envText.push_back("TMPDIR=" + folder_ + "/tmp");
    if (direct) // what the script sets
        envText.push_back("SAL_ENABLE_FILE_LOCKING=1");
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string log = folder_ + "/office.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: the office runs as several processes, and a dead one must take all along.
    // An office that outlives us gets a session of its own too: the end of our terminal session must
    // not reach it.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, (launch.outlivesOwner ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, launcher.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error_ = launcher + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    for (const char* folder : kPipeFolders)
        pipeFiles_.push_back(std::string(folder) + "/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipeName_);
    writePipeList();
    adopted_ = false;
    if (launch.outlivesOwner) {
        std::ofstream reuse(folder_ + "/" + kReuseName, std::ios::trunc);
        reuse << pipeName_ << '\n' << pid_ << '\n';
    } else {
        startWatcher();
    }
    return true;
}

void OfficeProcess::adopt(const std::string& folder, const std::string& pipeName, pid_t pid) {
    folder_ = folder;
    pipeName_ = pipeName;
    pid_ = pid;
    adopted_ = true;
    workRoot_ = folder.substr(0, folder.rfind('/'));
    pipeFiles_.clear();
    std::ifstream list(folder + "/" + kPipeListName);
    for (std::string line; std::getline(list, line);)
        if (line.find("/OSL_PIPE_") != std::string::npos)
            pipeFiles_.push_back(line);
}

void OfficeProcess::release() {
    stopWatcher();
    // The office holds the lock through its own copy of the descriptor: its folder stays taken.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    pid_ = -1;
    adopted_ = false;
    folder_.clear();
    pipeName_.clear();
    pipeFiles_.clear();
}

void OfficeProcess::writePipeList() {
    // Read by the next start should this process die without cleaning up.
    std::ofstream list(folder_ + "/" + kPipeListName, std::ios::trunc);
    for (const auto& p : pipeFiles_)
        list << p << '\n';
}

namespace {

// What the watcher does once its owner is gone. It runs in a child forked from a process with many
// threads, so it keeps to calls that are safe there: plain system calls, no allocation.
[[noreturn]] void watchOwner(int ownerFd, pid_t group, const char* profileUrl, std::size_t urlLength) {
    char c = 0;
    ssize_t n;
    do
        n = read(ownerFd, &c, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) // the owner ended the office itself
        _exit(0);
    ::kill(-group, SIGKILL);
    // Office processes that left the group still run on the profile.
    int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    alignas(8) char entries[8192];
    long got;
    while (proc >= 0 && (got = syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0) {
        for (long off = 0; off < got;) {
            struct Entry {
                std::uint64_t ino;
                std::int64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(entries + off);
            off += e->reclen;
            pid_t pid = 0;
            const char* d = e->name;
            for (; *d >= '0' && *d <= '9'; ++d)
                pid = pid * 10 + (*d - '0');
            if (*d != 0 || pid <= 1)
                continue;
            char path[64] = "/proc/";
            std::size_t len = 6;
            for (const char* q = e->name; *q && len < sizeof path - 9; ++q)
                path[len++] = *q;
            std::memcpy(path + len, "/cmdline", 9);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char cmdline[8192];
            ssize_t size = read(fd, cmdline, sizeof cmdline);
            ::close(fd);
            if (size > 0 && memmem(cmdline, static_cast<std::size_t>(size), profileUrl, urlLength))
                ::kill(pid, SIGKILL);
        }
    }
    if (proc >= 0)
        ::close(proc);
    _exit(0);
}

} // namespace

void OfficeProcess::startWatcher() {
    // The office must not outlive us, however we end (a SIGKILL included): a small child waits on a
    // pipe whose other end only we hold, and ends the office when that pipe closes without a word.
    // (A parent-death signal would not do: it follows the thread that started the child, and the
    // office's own processes are not our children.)
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const std::string profileUrl = fileUrlOf(folder_ + "/profile");
    const pid_t group = pid_;
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[1]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            sigaction(sig, &ignore, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setpgid(0, 0); // out of reach of the terminal's interrupt key, which is ours to handle
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3 && null >= 0; ++fd)
            dup2(null, fd);
        // Holding none of our other descriptors (another watcher's pipe, the folder lock, the
        // caller's output pipes), it keeps nothing alive but itself.
        dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        watchOwner(3, group, profileUrl.c_str(), profileUrl.size());
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    watcherPid_ = pid;
    watcherFd_ = fds[1];
}

void OfficeProcess::stopWatcher() {
    if (watcherFd_ >= 0) {
        char quit = 'q';
        ssize_t n;
        do
            n = write(watcherFd_, &quit, 1);
        while (n < 0 && errno == EINTR);
        ::close(watcherFd_);
        watcherFd_ = -1;
    }
    if (watcherPid_ > 0) {
        int status = 0;
        while (waitpid(watcherPid_, &status, 0) < 0 && errno == EINTR) {
        }
        watcherPid_ = -1;
    }
}

bool OfficeProcess::running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return true;
    if (r < 0 && errno == ECHILD && adopted_) {
        // Started by an earlier run of the program: ours only to signal. Its end may leave it a zombie
        // until whoever inherited it collects it.
        const std::string stat = readSmallFile("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        if (!zombie && (::kill(pid_, 0) == 0 || errno == EPERM))
            return true;
        pid_ = -1;
        return false;
    }
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        endedCleanly_ = r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The launcher is gone; whatever it left running is ended with it.
        signalAll(SIGKILL);
        pid_ = -1;
    }
    return pid_ > 0;
}

std::uint64_t OfficeProcess::cpuTicks() const {
    const pid_t group = pid_;
    if (group <= 0)
        return 0;
    std::uint64_t ticks = 0;
    ProcFolder proc;
    while (const char* name = proc.nextProcess()) {
        std::string stat = readSmallFile(std::string("/proc/") + name + "/stat");
        // The command name may hold blanks and parentheses: the fields start after the last ')'. A
        // process that ends during the read may leave nothing after it.
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size())
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long pgrp = 0;
        std::uint64_t utime = 0, stime = 0;
        // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
        fields >> field >> field >> pgrp;
        if (pgrp != group)
            continue;
        for (int i = 0; i < 8; ++i)
            fields >> field;
        fields >> utime >> stime;
        ticks += utime + stime;
    }
    return ticks;
}

bool OfficeProcess::waitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void OfficeProcess::kill() {
    signalAll(SIGKILL);
}

void OfficeProcess::signalAll(int sig) {
    if (pid_ > 0)
        ::kill(-pid_, sig);
    if (folder_.empty())
        return;
    const std::string profileUrl = fileUrlOf(folder_ + "/profile");
    ProcFolder proc;
    while (const char* name = proc.nextProcess()) {
        std::string cmdline = readSmallFile(std::string("/proc/") + name + "/cmdline");
        if (cmdline.find(profileUrl) != std::string::npos) {
            pid_t pid = std::atoi(name);
            if (pid > 1 && pid != getpid())
                ::kill(pid, sig);
        }
    }
}

void OfficeProcess::notePipeFiles() {
    if (pid_ <= 0)
        return;
    std::set<unsigned long> ours = socketInodesOfGroup(pid_);
    std::istringstream unix(readSmallFile("/proc/net/unix"));
    std::string line;
    std::getline(unix, line); // heading
    while (std::getline(unix, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        char path[4096] = {0};
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %*s %lu %4095s", &inode, path) != 2)
            continue;
        std::string p = path;
        if (ours.count(inode) && p.find("/OSL_PIPE_") != std::string::npos &&
            std::find(pipeFiles_.begin(), pipeFiles_.end(), p) == pipeFiles_.end())
            pipeFiles_.push_back(p);
    }
    writePipeList();
}

void OfficeProcess::removeLeftovers() {
    removeSockets(pipeFiles_);
    pipeFiles_.clear();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        folder_.clear();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

// Only a profile its office wrote to the end and left cleanly is kept; put in place whole, by a rename.
void OfficeProcess::keepProfile() {
    std::error_code ec;
    const std::string kept = keptProfileFolder(workRoot_);
    std::string staging = kept + ".new-XXXXXX";
    if (!mkdtemp(staging.data()))
        return;
    fs::copy(folder_ + "/profile", staging + "/profile", fs::copy_options::recursive, ec);
    if (!ec) {
        fs::remove(staging + "/profile/user/.lock", ec);
        std::ofstream(staging + "/" + kStampName, std::ios::trunc) << stamp_;
        fs::remove_all(kept, ec);
        fs::rename(staging, kept, ec);
    }
    fs::remove_all(staging, ec);
}

void OfficeProcess::finish(std::chrono::milliseconds grace) {
    endedCleanly_ = false;
    if (!waitExit(grace)) {
        kill();
        waitExit(std::chrono::milliseconds(5000));
    } else if (endedCleanly_ && keepProfile_ && !folder_.empty() && !workRoot_.empty()) {
        keepProfile();
    }
    keepProfile_ = false;
    stopWatcher();
    removeLeftovers();
    // An office killed with its owner may still have been ending when this one started.
    if (!workRoot_.empty())
        removeStaleOfficeFolders(workRoot_);
    pipeName_.clear();
}

} // namespace darvick::calc
