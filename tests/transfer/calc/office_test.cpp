// The private office: start, answer, refusal when missing, a dead office replaced, nothing left behind.

#include "transfer/calc/calc_connection.h"
#include "transfer/calc/calc_document.h"

#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace darvick::calc {
namespace {

namespace fs = std::filesystem;

OfficeLaunch launchIn(const test::TempTree& t) {
    OfficeLaunch l;
    l.workRoot = t.path("office");
    return l;
}

// The run states of every process in the office's group ('T' is stopped).
std::string statesOfGroup(pid_t group) {
    std::string states;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); ++it) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        long parent = 0, pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z')
            states += state;
    }
    return states;
}

bool allStopped(const std::string& states) {
    return !states.empty() && states.find_first_not_of('T') == std::string::npos;
}

// SIGSTOP takes effect when a process next runs: until then it may still answer.
bool waitUntilStopped(pid_t group) {
    for (int i = 0; i < 500; ++i) {
        if (allStopped(statesOfGroup(group)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::size_t entriesIn(const std::string& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

TEST(CalcOffice, VersionClassFollowsTheFirstDigit) {
    struct Case {
        const char* text;
        int cls;
    } cases[] = {{"7.6", 5},    {"7.4", 5}, {"5.0", 5}, {"25.2", 3},
                 {"4.1.15", 4}, {"3.4", 3}, {"", 3},    {"x", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(versionClassOf(c.text), c.cls) << c.text;
    EXPECT_TRUE(refusesRelativeLinks("Apache OpenOffice"));
    EXPECT_TRUE(refusesRelativeLinks("openoffice.org"));
    EXPECT_FALSE(refusesRelativeLinks("LibreOffice"));
    EXPECT_TRUE(makesUrlFields("LibreOffice"));
    EXPECT_FALSE(makesUrlFields("Apache OpenOffice"));
}

TEST(CalcOffice, VisibleAndHeadlessOfficesDifferOnlyInTheHidingFlags) {
    OfficeLaunch visible, headless;
    visible.headless = false;
    auto shown = officeArguments(visible, "/w/a b/profile", "p1");
    auto hidden = officeArguments(headless, "/w/a b/profile", "p1");
    auto hiding = [](const std::string& a) { return a == "--headless" || a == "--invisible"; };
    EXPECT_EQ(std::count_if(hidden.begin(), hidden.end(), hiding), 2);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), hiding), 0);
    hidden.erase(std::remove_if(hidden.begin(), hidden.end(), hiding), hidden.end());
    EXPECT_EQ(hidden, shown);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "-env:UserInstallation=file:///w/a%20b/profile"),
              shown.end());
}

TEST(CalcOffice, VersionOfTheInstalledOfficeFromItsBootstrapFile) {
    struct Case {
        std::string text, version;
    } cases[] = {
        {"[Bootstrap]\nInstallMode=<installmode>\nProductKey=LibreOffice 7.4\n", "7.4"},
        {"ProductKey=LibreOffice 24.8\r\n", "24.8"},
        {"ProductKey=LibreOfficeDev 7.6.0.1\n", "7.6.0.1"},
        {"ProductKey=7.5\n", "7.5"},
        {"ProductKey=LibreOffice\n", ""},
        {"ProductKey=LibreOffice 7.4</value><x>\n", ""},
        {"ProductKey=Office 7..4\n", ""},
        {"UserInstallation=$SYSUSERCONFIG/libreoffice/4\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(officeVersionFrom(c.text), c.version) << c.text;
}

TEST(CalcOffice, MissingOfficeCannotStart) {
    test::TempTree t;
    OfficeLaunch l = launchIn(t);
    l.programDir = t.path("no-office-here");
    CalcConnection c(l);
    try {
        c.open();
        FAIL() << "opened without an office";
    } catch (const CalcError& e) {
        EXPECT_EQ(e.kind, CalcError::Kind::CannotStart);
        EXPECT_STREQ(e.what(), "OpenOffice Calc が起動できません");
    }
    EXPECT_FALSE(c.connected());
}

TEST(CalcOffice, ConnectsProbesAndReplacesAnOfficeThatStoppedAnswering) {
    test::TempTree t;
    OfficeLaunch launch = launchIn(t);
    launch.uiLocale = "ja-JP"; // as the window asks for it
    CalcConnection c(launch);
    c.open();
    ASSERT_TRUE(c.connected());
    // The profile carries the menus' language from the office's first start.
    std::ifstream xcu(c.process()->folder() + "/profile/user/registrymodifications.xcu");
    const std::string settings((std::istreambuf_iterator<char>(xcu)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find("<prop oor:name=\"UILocale\" oor:op=\"fuse\"><value>ja-JP</value>"),
              std::string::npos)
        << settings.substr(0, 2000);
    EXPECT_TRUE(makesUrlFields(c.productName())) << c.productName();
    EXPECT_EQ(c.versionClass(), 5) << c.versionText();
    EXPECT_TRUE(c.probe());
    // The profile was made to know this version: the office skipped its start-up check of the drawing
    // back end, which leaves a log in the profile when it runs.
    EXPECT_FALSE(fs::exists(c.process()->folder() + "/profile/user/GraphicsRenderTests.log"));
    std::string pipe = c.process()->pipeName();
    std::string pipeFile = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
    EXPECT_TRUE(fs::exists(pipeFile));

    // A hung office: the probe gives up within its bound and the office is ended, leaving its pipe
    // files behind; the next open cleans them up and starts a new office.
    c.probeBound = std::chrono::milliseconds(1500);
    const pid_t group = c.process()->pid();
    bool probed = true;
    for (int attempt = 0; attempt < 3 && probed; ++attempt) {
        c.process()->signalAll(SIGSTOP);
        ASSERT_TRUE(waitUntilStopped(group)) << statesOfGroup(group);
        auto before = std::chrono::steady_clock::now();
        probed = c.probe();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
        // Something outside the test (a job controller of the machine) may continue stopped processes:
        // an answer then says nothing about a hung office, and the hang is made again.
        if (probed) {
            std::string states = statesOfGroup(group);
            ASSERT_FALSE(allStopped(states)) << "a stopped office answered the probe";
            std::cerr << "the stopped office was continued from outside (" << states
                      << "); stopping it again\n";
        }
    }
    EXPECT_FALSE(probed);
    ASSERT_TRUE(c.process()->waitExit(std::chrono::milliseconds(10000)));
    c.open();
    EXPECT_TRUE(c.probe());
    EXPECT_NE(c.process()->pipeName(), pipe);
    EXPECT_FALSE(fs::exists(pipeFile));
    EXPECT_EQ(entriesIn(t.path("office")), 1u);

    c.terminate();
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(entriesIn(t.path("office")), 0u);
}

TEST(CalcOffice, AHeadlessOfficeStartsFromTheProfileTheLastCleanOneLeft) {
    test::TempTree t;
    OfficeLaunch launch = launchIn(t);
    const std::string kept = keptProfileFolder(launch.workRoot);
    {
        CalcConnection c(launch);
        c.open();
        c.process()->kill(); // a profile the office may have left half-written
        c.terminate();
    }
    EXPECT_FALSE(fs::exists(kept));
    {
        CalcConnection c(launch);
        c.open();
        c.terminate();
    }
    ASSERT_TRUE(fs::exists(kept + "/profile/user/registrymodifications.xcu"));
    EXPECT_FALSE(fs::exists(kept + "/profile/user/.lock"));
    std::ofstream(kept + "/profile/user/marker") << "kept";

    CalcConnection c(launch);
    c.open();
    EXPECT_TRUE(fs::exists(c.process()->folder() + "/profile/user/marker"));
    EXPECT_TRUE(c.probe());
    c.terminate();
    EXPECT_EQ(entriesIn(launch.workRoot), 0u);

    // A profile kept for another installation or menu language is not taken.
    launch.uiLocale = "ja-JP";
    CalcConnection other(launch);
    other.open();
    EXPECT_FALSE(fs::exists(other.process()->folder() + "/profile/user/marker"));
    other.terminate();
}

// Run by the test below in a process of its own: connects with the window's office, writes into a new
// document and waits to be killed, as a window that crashes while its document is shown.
TEST(CalcOfficeOwner, HoldsADocumentUntilKilled) {
    const char* root = std::getenv("DARVICK_OFFICE_OWNER_ROOT");
    if (root == nullptr)
        GTEST_SKIP() << "run by OfficeOfTheWindowOutlivesItsOwner";
    OfficeLaunch l;
    l.workRoot = root;
    l.outlivesOwner = true;
    static CalcConnection c(l); // never destroyed: the process ends by SIGKILL
    c.open();
    auto doc = c.newDocument(true).release();
    doc->setCellText(0, 0, "the user's work");
    std::ofstream(std::string(root) + "/../owner-ready") << c.process()->pid() << '\n';
    for (;;)
        pause();
}

TEST(CalcOffice, OfficeOfTheWindowOutlivesItsOwnerAndIsFoundAgain) {
    test::TempTree t;
    OfficeLaunch l = launchIn(t);
    l.outlivesOwner = true;
    fs::create_directories(l.workRoot);
    const std::string ready = t.path("owner-ready");
    pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        setenv("DARVICK_OFFICE_OWNER_ROOT", l.workRoot.c_str(), 1);
        execl("/proc/self/exe", "calc_office_tests", "--gtest_filter=CalcOfficeOwner.*", nullptr);
        _exit(127);
    }
    pid_t office = -1;
    for (int i = 0; i < 6000 && office <= 0; ++i) {
        std::ifstream(ready) >> office;
        if (office <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(owner, SIGKILL);
    int status = 0;
    waitpid(owner, &status, 0);
    ASSERT_GT(office, 0) << "the owner never got its office";
    // Whatever watched the owner has had its moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(::kill(office, 0), 0) << "the office ended with its owner";

    // The next start uses that office and its document, not a new one.
    CalcConnection next(l);
    next.open();
    ASSERT_TRUE(next.connected());
    EXPECT_EQ(next.process()->pid(), office);
    EXPECT_EQ(next.documentCount(), 1);
    EXPECT_TRUE(next.hasModifiedDocuments());
    EXPECT_EQ(entriesIn(l.workRoot), 1u);

    // Letting go keeps it running; only terminate ends it, and cleans up after it.
    next.leave();
    EXPECT_FALSE(next.connected());
    EXPECT_EQ(::kill(office, 0), 0);
    CalcConnection last(l);
    last.open();
    EXPECT_EQ(last.process()->pid(), office);
    last.terminate();
    for (int i = 0; i < 200 && ::kill(office, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(::kill(office, 0), 0);
    EXPECT_EQ(entriesIn(l.workRoot), 0u);
}

// An office without documents has nothing of the user's: letting go of it ends it.
TEST(CalcOffice, OfficeOfTheWindowWithoutDocumentsEndsWhenLeft) {
    test::TempTree t;
    OfficeLaunch l = launchIn(t);
    l.outlivesOwner = true;
    CalcConnection c(l);
    c.open();
    pid_t office = c.process()->pid();
    c.leave();
    EXPECT_NE(::kill(office, 0), 0);
    EXPECT_EQ(entriesIn(l.workRoot), 0u);
}

} // namespace
} // namespace darvick::calc
