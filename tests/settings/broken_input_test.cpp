// Settings and list files as users' machines leave them: garbage, binary bytes, lines of megabytes,
// sections and keys twice, other encodings. Reading never fails, and what the program does not
// understand it writes back as it found it.

#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "settings/list_file.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;

TEST(BrokenSettings, GarbageAndBinaryLinesAreKeptAndTheKnownKeysStillRead) {
    TempTree t;
    // NULs, bytes that are never UTF-8, an unclosed section, a line without "=", a key before any section.
    const std::string garbage = std::string("\x00\x01\xFF\xFE junk", 9) + "\n[Window\nLeft\nOrphan=1\n";
    const std::string hugeLine(3 << 20, '#'); // no line end for megabytes
    const std::string hugeValue(2 << 20, 'v');
    const std::string text = garbage + hugeLine + "\n[Window]\nLeft=0x20\nTop=" + std::string("\xC0\x80", 2) +
                             "\n[Condition]\nCrntFilePATH=" + hugeValue + std::string("\nLocNum=2\0x\n", 12);
    std::string file = t.file("darvick.ini", text);

    IniFile ini;
    ASSERT_TRUE(ini.load(file));
    AppSettings s = readAppSettings(ini);
    EXPECT_EQ(s.window.left, 32);
    EXPECT_EQ(s.window.top, 50); // not a number: the default
    EXPECT_EQ(s.condition.crntFilePath, hugeValue);
    EXPECT_EQ(s.condition.locNum, 1);
    EXPECT_EQ(ini.readInt("", "Orphan", 9), 9); // keys outside a section belong to none

    // Rewriting changes the program's keys and keeps every other line byte for byte.
    s.window.left = 5;
    writeAppSettings(ini, s);
    ASSERT_TRUE(ini.save(file));
    const std::string back = readFile(file);
    EXPECT_EQ(back.rfind(garbage + hugeLine + "\n[Window]\nLeft=5\n", 0), 0u);
    EXPECT_NE(back.find("CrntFilePATH=" + hugeValue + "\n"), std::string::npos);
    IniFile again;
    ASSERT_TRUE(again.load(file));
    EXPECT_EQ(readAppSettings(again).condition.crntFilePath, hugeValue);
}

TEST(BrokenSettings, RepeatedSectionsAndKeys) {
    IniFile ini;
    ini.parse("[Window]\nLeft=1\nLeft=2\n[other]\nLeft=8\n[WINDOW]\nLeft=3\nTop=4\n");
    // The first occurrence answers; a key only the repeated section holds is found there.
    EXPECT_EQ(ini.readInt("Window", "Left", 0), 1);
    EXPECT_EQ(ini.readInt("Window", "Top", 0), 4);
    EXPECT_EQ(ini.readInt("Other", "Left", 0), 8);
    // Writing changes that same first line and leaves the repeats alone.
    ini.writeInt("window", "left", 9);
    ini.writeInt("Window", "Top", 6);
    EXPECT_EQ(ini.text(), "[Window]\nleft=9\nLeft=2\n[other]\nLeft=8\n[WINDOW]\nLeft=3\nTop=6\n");
}

TEST(BrokenListFiles, OtherEncodingsAndMissingMarks) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string bytes;
        V entries;
    } cases[] = {
        {"no byte-order mark, LF", "*.txt\n\xE5\x86\x99\xE7\x9C\x9F\n", {"*.txt", "写真"}},
        // Shift_JIS and Latin-1 are no UTF-8: the bytes are the entries, unchanged.
        {"Shift_JIS", "\x8E\xCA\x90\x5E\r\n*.\x83\x65\r\n", {"\x8E\xCA\x90\x5E", "*.\x83\x65"}},
        {"Latin-1", "caf\xE9\r\n", {"caf\xE9"}},
        {"UTF-16 LE",
         std::string("\xFF\xFE*\0.\0t\0x\0t\0\r\0\n\0\x99\x51\x1F\x77\r\0\n\0", 24),
         {"*.txt", "写真"}},
        {"UTF-16 BE", std::string("\xFE\xFF\0a\0\n\xD8\x3D\xDE\x00\0\n", 12), {"a", "\xF0\x9F\x98\x80"}},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8x\0", 6), {"\xEF\xBF\xBDx"}},
        {"binary", std::string("a\0b\r\n\xFF", 6), {std::string("a\0b", 3), "\xFF"}},
    };
    for (const auto& c : cases) {
        TempTree t;
        std::string file = t.file("$Target_Name.Txt", c.bytes);
        auto entries = readListFile(file);
        ASSERT_TRUE(entries) << c.what;
        EXPECT_EQ(*entries, c.entries) << c.what;
        // Written back as the program writes every list: the mark, the entries' bytes, CR LF.
        ASSERT_TRUE(writeListFile(file, *entries)) << c.what;
        std::string want = "\xEF\xBB\xBF";
        for (const auto& e : c.entries)
            want += e + "\r\n";
        EXPECT_EQ(readFile(file), want) << c.what;
    }
}

TEST(BrokenSettings, PipesAndDevicesInPlaceOfTheFilesNeverBlock) {
    TempTree t;
    std::string pipe = t.path("darvick.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // In a child with a bound: opening the pipe for reading or writing would wait for the other end.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(60);
        bool ok = true;
        for (const std::string& path : {pipe, std::string("/dev/null")}) {
            IniFile ini;
            ok = ok && !ini.load(path) && !readListFile(path);
        }
        IniFile ini;
        ini.writeInt("Window", "Left", 1);
        ok = ok && !ini.save(pipe) && !writeListFile(pipe, {"a"}) && !ini.save("/dev/null");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "blocked or crashed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
