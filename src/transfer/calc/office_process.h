#pragma once
// The private office process: started by us, with its own profile, temporary folder and accept pipe,
// so that ending it can never touch the user's own office documents. Plain POSIX, no UNO.

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace darvick::calc {

struct OfficeLaunch {
    // The office's program folder (holds soffice and fundamentalrc).
    std::string programDir = defaultProgramDir();
    // Each office gets a fresh folder below this one; empty means the user's cache folder.
    std::string workRoot;
    bool headless = true;
    // The window's office: once it holds a document it is the user's, so it outlives its owner (a
    // close, a restart, a crash) and a later start finds it again (see findRunningOffice). Without
    // this, the office ends with its owner however the owner ends (the command line, tests).
    bool outlivesOwner = false;
    // The language of the office's menus and dialogs ("ja-JP"); empty for the office's own choice.
    // Shown only when the office has that language installed.
    std::string uiLocale;

    static std::string defaultProgramDir();
    // An office built without windows (Debian's -nogui packages) can only run headless.
    bool canShowWindows() const;
};

// The user's cache folder for office profiles: $XDG_CACHE_HOME (or ~/.cache) + /Velmoran/Darvick/office.
std::string defaultOfficeWorkRoot();

class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess(); // kills a process still running and removes everything it left behind
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts the office. False, with error(), when it cannot be started (not installed, folder not
    // writable); an office that starts and then dies is seen by running().
    bool start(const OfficeLaunch& launch);

    const std::string& pipeName() const { return pipeName_; }
    std::string connectUrl() const; // the UNO URL that reaches the accept pipe
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // The office's own work folder (profile, temporary files), removed with the office.
    const std::string& folder() const { return folder_; }

    // Processor time used so far by the office's processes, in clock ticks: an office that answers
    // slowly but keeps working is told apart from a hung one by this growing.
    std::uint64_t cpuTicks() const;

    // False once the process has ended (reaped here).
    bool running();
    // Waits up to timeout for the process to end on its own.
    bool waitExit(std::chrono::milliseconds timeout);
    // Ends the whole process group at once, and every process that runs on this office's profile (an
    // office may leave the group); used when the office no longer answers.
    void kill();
    // Sends sig to the same processes (tests stop an office with it).
    void signalAll(int sig);
    // Remembers the pipe files the office listens on, so that they can be removed should it die
    // without removing them itself. Call once the office answers.
    void notePipeFiles();
    // Waits (bounded) for the end, kills if needed, removes pipe files and the work folder.
    void finish(std::chrono::milliseconds grace = std::chrono::milliseconds(10000));

    // A headless office started from a kept profile: nothing of its own profile is needed afterwards.
    bool startedFromKeptProfile() const { return fromKept_; }

    // Takes over an office that outlived its owner (found by findRunningOffice); finish() ends it.
    void adopt(const std::string& folder, const std::string& pipeName, pid_t pid);
    // Forgets the office without ending it: it keeps running, its work folder stays for the next start.
    void release();

private:
    void removeLeftovers();
    void keepProfile();
    void startWatcher();
    void stopWatcher();
    void writePipeList();

    bool adopted_ = false; // not our child: its end is seen by signal 0, not by waitpid
    bool endedCleanly_ = false;
    // This office's profile is kept for later headless starts when it ends cleanly (none kept yet).
    bool keepProfile_ = false;
    bool fromKept_ = false;
    std::string stamp_;
    pid_t pid_ = -1, watcherPid_ = -1;
    int lockFd_ = -1, watcherFd_ = -1;
    std::string folder_, pipeName_, error_, workRoot_;
    std::vector<std::string> pipeFiles_;
};

// The office's command line. The window's visible office and the headless one of the command line and
// the tests differ in the two flags that hide it, and in nothing else.
std::vector<std::string> officeArguments(const OfficeLaunch& launch, const std::string& profileFolder,
                                         const std::string& pipeName);

// The file URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string fileUrlOf(const std::string& path);

// Where the profile of a headless office is kept for the next ones (beside workRoot, which holds only
// the folders of running offices).
std::string keptProfileFolder(const std::string& workRoot);

// Removes work folders of offices that no longer run (their lock is free), e.g. after a crash, with
// the pipe files those offices left in the temporary folder.
void removeStaleOfficeFolders(const std::string& workRoot);

// An office started with outlivesOwner that still runs on a work folder below workRoot.
struct RunningOffice {
    std::string folder, pipeName;
    pid_t pid = -1;
};
std::vector<RunningOffice> findRunningOffices(const std::string& workRoot);

// The installed office's version ("7.4") from the text of its bootstraprc; empty when it names none.
std::string officeVersionFrom(const std::string& bootstraprc);

} // namespace darvick::calc
