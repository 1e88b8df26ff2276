/*
 * Tests the settings layer: integer parsing, the INI reader and rewriter, AppSettings with its
 * defaults, window placement, the list file format, the choice of data folder and the switch
 * between individual and common settings. Text or a file goes into an IniFile, readAppSettings
 * turns it into an AppSettings value, and writeAppSettings followed by save writes it back. Folder
 * tests build their trees in a TempTree and pass the environment through a lookup function, so
 * every folder involved lies in that tree. Tests that depend on file rights run the code through
 * asUnprivilegedChild, and the place switch receives its questions and messages through recorded
 * prompt callbacks.
 */
#include "settings/app_settings.h"
#include "settings/data_folder.h"
#include "settings/ini_file.h"
#include "settings/list_file.h"
#include "settings/place_switch.h"

#include "support/temp_tree.h"
#include "support/unprivileged.h"

#include <climits>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace darvick;
using darvick::test::asUnprivilegedChild;
using darvick::test::readFile;
using darvick::test::TempTree;

TEST(ProfileInt, ReadsDecimalHexAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<long long> want;
    } cases[] = {
        {"12", 12},
        {" 7 ", 7},
        {"-1", -1},
        {"+3", 3},
        {"0x10", 16},
        {"0X1f", 31},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"0x-1", std::nullopt},
        {"1.5", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt}, // too long for any integer: the default, not a wrap
        {"0x10000000000000000", std::nullopt},
    };
    // Surrounding spaces, a sign and a 0x or 0X prefix are accepted; trailing text, a fraction, a
    // sign after 0x or an empty hex part gives nullopt, and 9223372036854775807 is the largest
    // value that parses.
    for (const auto& c : cases)
        EXPECT_EQ(parseProfileInt(c.text), c.want) << c.text;
}

TEST(IniFile, NamesIgnoreCaseAndBooleansAreNonZeroNumbers) {
    IniFile ini;
    // The text starts with a UTF-8 byte-order mark and mixes CR LF with LF line ends, and every
    // section and key name differs in case from the names the lookups use.
    ini.parse("\xEF\xBB\xBF[window]\r\nleft=0x20\r\n[CONDITION]\nTargetMask=2\nExcludeMask=x\nLyCpy=0\n"
              "CrntFilePATH= /home/a b \n");
    EXPECT_EQ(ini.readInt("Window", "Left", 50), 32);
    EXPECT_EQ(ini.readInt("Window", "Top", 50), 50);
    EXPECT_TRUE(ini.readBool("Condition", "targetmask", false));
    EXPECT_TRUE(ini.readBool("Condition", "ExcludeMask", true)); // not a number: the default
    // The same unparsable value is read with both defaults, so a reader that fell back to one
    // fixed value instead of the default would fail one of the two checks.
    EXPECT_FALSE(ini.readBool("Condition", "ExcludeMask", false));
    // A stored 0 is false even when the default is true.
    EXPECT_FALSE(ini.readBool("Condition", "LyCpy", true));
    // Spaces around the value are trimmed but the one inside it is kept.
    EXPECT_EQ(ini.readString("Condition", "CrntFilePATH", ""), "/home/a b");
    EXPECT_EQ(ini.readInt("Other", "Left", 5), 5);
}

TEST(IniFile, RewriteKeepsForeignLinesInPlace) {
    IniFile ini;
    ini.parse("; mine\n[Window02]\nLeft=3\n\n[Window]\nTop=9\nOdd=keep\n\n[sListView]\nViewStyle=1\n");
    // "Window02" must not match "Window". An existing key is rewritten in place with the caller's
    // spelling, so "Top=9" becomes "TOP=10"; a new key goes after the last key of its section,
    // before the blank line; a missing section is added at the end; a line break inside a value
    // becomes a space.
    ini.writeInt("window", "TOP", 10);
    ini.writeInt("Window", "Left", 11);
    ini.writeString("Condition", "DatPath", "/tmp/a\nb");
    EXPECT_EQ(ini.text(), "; mine\n[Window02]\nLeft=3\n\n[Window]\nTOP=10\nOdd=keep\nLeft=11\n\n"
                          "[sListView]\nViewStyle=1\n[Condition]\nDatPath=/tmp/a b\n");
}

// Found by fuzzing: with two marks the first section was lost on reading and came back after a save.
TEST(IniFile, RepeatedByteOrderMarksAreAllSkipped) {
    IniFile ini;
    ini.parse("\xEF\xBB\xBF\xEF\xBB\xBF[Window]\r\nLeft=5\r\n");
    EXPECT_EQ(ini.readInt("Window", "Left", 50), 5);
    // Parsing text() again must give the same text, so a save followed by a load cannot keep
    // changing the file.
    IniFile again;
    again.parse(ini.text());
    EXPECT_EQ(again.text(), ini.text());
}

TEST(AppSettings, MissingOrBrokenFileGivesDefaults) {
    TempTree t;
    // The 40 bytes hold binary bytes, an unclosed section, a line without "=", a key without a
    // name and a LocNum that is not a number.
    std::string broken =
        t.file("broken.ini", std::string("\0\xff[Window\nLeft\n=3\n[Condition]\nLocNum=two", 40));
    // A missing file, the broken file and a folder in place of a file must all give the same
    // defaults; load's result is ignored because readAppSettings has to cope whether or not it
    // succeeded.
    for (const std::string& path : {t.path("missing.ini"), broken, t.path()}) {
        IniFile ini;
        ini.load(path);
        AppSettings s = readAppSettings(ini);
        EXPECT_EQ(s.window.left, 50) << path;
        EXPECT_EQ(s.window.width, 640);
        EXPECT_EQ(s.window.panel3Height, 300);
        EXPECT_EQ(s.condition.locNum, 1);
        EXPECT_EQ(s.condition.prgNum, 1);
        EXPECT_EQ(s.condition.columnPos, 1);
        EXPECT_TRUE(s.condition.outputDate);
        EXPECT_TRUE(s.condition.relativePathEnbl);
        EXPECT_FALSE(s.condition.targetMask);
    }
}

TEST(AppSettings, RoundTripWritesEveryKeyInOrder) {
    TempTree t;
    AppSettings s;
    // A negative left edge, a path with non-ASCII characters and a negative DividePos check that
    // values pass through the file unchanged.
    s.window = {-20, 30, 1000, 700, 2, 250, 260};
    s.condition.theme = 2;
    s.condition.crntFilePath = "/srv/データ";
    s.condition.dividePos = -1;
    s.condition.outputDate = false;
    s.condition.datPath = "/tmp/out/";
    IniFile ini;
    writeAppSettings(ini, s);
    ASSERT_TRUE(ini.save(t.path("darvick.ini")));

    IniFile back;
    ASSERT_TRUE(back.load(t.path("darvick.ini")));
    AppSettings r = readAppSettings(back);
    EXPECT_EQ(r.window.left, -20);
    EXPECT_EQ(r.window.panel15Height, 260);
    EXPECT_EQ(r.condition.theme, 2);
    EXPECT_EQ(r.condition.crntFilePath, "/srv/データ");
    EXPECT_EQ(r.condition.dividePos, -1);
    EXPECT_FALSE(r.condition.outputDate);
    EXPECT_EQ(r.condition.datPath, "/tmp/out/");

    std::string text = readFile(t.path("darvick.ini"));
    const char* order[] = {
        "[Window]",        "Left=",         "Top=",           "Width=",        "Height=",
        "ButtonSize=",     "Panel3Height=", "Panel15Height=", "[Condition]",   "Theme=",
        "PrgNum=",         "CrntFileName=", "CrntFilePATH=",  "ParentFolder=", "ToDoKind=",
        "LocNum=",         "BrowsIndx=",    "DeployIndx=",    "TargetMask=",   "ExcludeMask=",
        "DivideSht=",      "HyperLnk=",     "HyperSht=",      "DividePos=",    "ColumnPos=",
        "RowPos=",         "OutputDate=0",  "TrnsState=1",    "RelativePath=", "RelativePathEnbl=",
        "OriginPathLink=", "TableTitle=",   "TRowPos=",       "LyCpy=",        "FTimeStmpFlg1=",
        "FTimeStmpFlg2=",  "DatPath=",      "DstPath="};
    // Each key must be found after the previous one and at the start of a line: searching for "\n"
    // + key from at - 1 lets the newline just before at match. For example, if "Left=" is found at
    // 10, at becomes 11 and "\nTop=" is searched from 10. The first key is searched without the
    // newline because "[Window]" may open the file. "OutputDate=0" and "TrnsState=1" also check
    // the written values.
    size_t at = 0;
    for (const char* key : order) {
        size_t next = text.find(std::string("\n") + key, at == 0 ? 0 : at - 1);
        if (at == 0)
            next = text.find(key);
        ASSERT_NE(next, std::string::npos) << key << " after position " << at;
        at = next + 1;
    }
}

TEST(AppSettings, WalkThreadsKeyKeepsACountTheWalkTakes) {
    // Only counts from 1 to 256 are kept; an empty value, 0, 257, a negative number or a
    // non-number all give 16.
    for (const auto& [text, want] : std::vector<std::pair<std::string, int>>{
             {"", 16}, {"1", 1}, {"64", 64}, {"256", 256}, {"0", 16}, {"257", 16}, {"-3", 16}, {"x", 16}}) {
        IniFile ini;
        if (!text.empty())
            ini.writeString("Condition", "WalkThreads", text);
        EXPECT_EQ(readAppSettings(ini).condition.walkThreads, want) << text;
    }
    // A stored count survives writeAppSettings and readAppSettings on the same IniFile, without a
    // save in between.
    AppSettings s;
    s.condition.walkThreads = 4;
    IniFile ini;
    writeAppSettings(ini, s);
    EXPECT_EQ(readAppSettings(ini).condition.walkThreads, 4);
}

TEST(AppSettings, WorkbookExtrasAreOffUnlessStored) {
    TempTree t;
    IniFile old;
    // A file holding none of the workbook keys reads with all three flags off and no extra
    // columns.
    ASSERT_TRUE(old.load(t.file("old.ini", "[Condition]\nHyperLnk=1\n")));
    AppSettings before = readAppSettings(old);
    EXPECT_FALSE(before.condition.outline);
    EXPECT_FALSE(before.condition.freezeHeader);
    EXPECT_FALSE(before.condition.autoFilter);
    EXPECT_EQ(before.condition.extraColumns, "");

    AppSettings s;
    s.condition.outline = true;
    s.condition.autoFilter = true;
    s.condition.extraColumns = "files,size";
    IniFile ini;
    writeAppSettings(ini, s);
    ASSERT_TRUE(ini.save(t.path("new.ini")));
    IniFile back;
    ASSERT_TRUE(back.load(t.path("new.ini")));
    AppSettings r = readAppSettings(back);
    EXPECT_TRUE(r.condition.outline);
    // freezeHeader was left at its default, so it reads back off while the two flags that were set
    // read back on.
    EXPECT_FALSE(r.condition.freezeHeader);
    EXPECT_TRUE(r.condition.autoFilter);
    EXPECT_EQ(r.condition.extraColumns, "files,size");
}

TEST(AppSettings, WindowIsPlacedOnTheDesktop) {
    struct Case {
        WindowGeometry g;
        Rect want;
    } cases[] = {
        {{50, 50, 640, 480}, {50, 50, 800, 600}},
        {{-40, 10, 900, 700}, {0, 10, 900, 700}},
        {{1500, -5, 900, 700}, {1000, -5, 900, 700}},
        {{100, 10, 2500, 700}, {0, 10, 2500, 700}},
    };
    // On a 1900 by 1000 desktop: the 640 by 480 size becomes 800 by 600; a left edge below 0 moves
    // to 0; a window whose right edge would pass 1900 moves left until it ends there, so 1500 with
    // width 900 becomes 1000; a window wider than the desktop goes to 0. The top edge is kept in
    // every case, even -5.
    for (const auto& c : cases) {
        Rect r = placeWindow(c.g, {0, 0, 1900, 1000});
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

// Found by fuzzing the settings reader: a left edge plus width beyond INT_MAX overflowed.
TEST(AppSettings, WindowPlacementOfExtremeSettingsValuesDoesNotOverflow) {
    struct Case {
        WindowGeometry g;
        Rect want;
    } cases[] = {
        {{INT_MAX, 0, INT_MAX, 700}, {0, 0, INT_MAX, 700}},
        {{INT_MAX, 0, 900, 700}, {1000, 0, 900, 700}},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {0, INT_MIN, 800, 600}},
    };
    // INT_MAX plus INT_MAX would overflow an int, yet a too-wide window must still go to 0 and a
    // 900-wide one to 1000; INT_MIN sizes give 800 by 600 and the left edge 0, while the top stays
    // INT_MIN.
    for (const auto& c : cases) {
        Rect r = placeWindow(c.g, {0, 0, 1900, 1000});
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

TEST(ListFile, AnyLineEndReadsAndEmptyLinesAreEntries) {
    using V = std::vector<std::string>;
    // A leading mark is skipped, CR LF, LF and a lone CR each end a line, and an empty line in the
    // middle is an entry; a final line end adds no entry, so "a\n\n" gives "a" and one empty
    // entry.
    EXPECT_EQ(parseListText("\xEF\xBB\xBF"
                            "a\r\n\r\nb\r\n"),
              (V{"a", "", "b"}));
    EXPECT_EQ(parseListText("a\nb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(parseListText("\xEF\xBB\xBF"), V{});
    EXPECT_EQ(parseListText("a\n\n"), (V{"a", ""}));

    TempTree t;
    ASSERT_TRUE(writeListFile(t.path("l.Txt"), {"*.txt", "", "写真"}));
    // Writing puts the mark first and ends every entry with CR LF, so an empty list is written as
    // the mark alone.
    EXPECT_EQ(readFile(t.path("l.Txt")), "\xEF\xBB\xBF*.txt\r\n\r\n写真\r\n");
    EXPECT_EQ(readListFile(t.path("l.Txt")), (V{"*.txt", "", "写真"}));
    ASSERT_TRUE(writeListFile(t.path("e.Txt"), {}));
    EXPECT_EQ(readFile(t.path("e.Txt")), "\xEF\xBB\xBF");
    // A missing file reads as nullopt, and a write into a missing folder fails instead of creating
    // the folder.
    EXPECT_EQ(readListFile(t.path("none.Txt")), std::nullopt);
    EXPECT_FALSE(writeListFile(t.path("no/folder/l.Txt"), {"a"}));
}

TEST(DataFolder, FirstExistingFolderWinsAndNothingIsCreated) {
    TempTree t;
    std::map<std::string, std::string> env{{"HOME", t.path("home")},
                                           {"XDG_CONFIG_DIRS", t.path("etc") + ":/x"}};
    // Unknown names give nullptr, as an unset environment variable would.
    auto lookup = [&](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    DataFolders f = dataFolders(t.path("prog"), lookup);
    EXPECT_EQ(f.individual, t.path("home") + "/.config/Velmoran/Darvick/");
    EXPECT_EQ(f.common, t.path("etc") + "/Velmoran/Darvick/");
    EXPECT_EQ(f.programConfig, t.path("prog") + "/config/");
    // None of the three folders exists yet, so the program config folder is chosen without being
    // created; the common folder, and then the individual one, take over once each is made.
    EXPECT_EQ(chooseDataFolder(f), f.programConfig);
    EXPECT_FALSE(std::filesystem::exists(f.programConfig));
    t.folder("etc/Velmoran/Darvick");
    EXPECT_EQ(chooseDataFolder(f), f.common);
    t.folder("home/.config/Velmoran/Darvick");
    EXPECT_EQ(chooseDataFolder(f), f.individual);

    // XDG_CONFIG_HOME replaces HOME plus ".config", and a relative first entry in XDG_CONFIG_DIRS
    // makes the common folder fall back to /etc/xdg, not to the next entry /y.
    env["XDG_CONFIG_HOME"] = t.path("cfg");
    env["XDG_CONFIG_DIRS"] = "relative:/y";
    f = dataFolders(t.path("prog"), lookup);
    EXPECT_EQ(f.individual, t.path("cfg") + "/Velmoran/Darvick/");
    EXPECT_EQ(f.common, "/etc/xdg/Velmoran/Darvick/");
    // The file takes the executable's base name with its extension replaced by ".ini", and a
    // separator is added to the folder when it lacks one.
    EXPECT_EQ(settingsFilePath("/d/", "/usr/bin/darvick"), "/d/darvick.ini");
    EXPECT_EQ(settingsFilePath("/d", "tool.exe"), "/d/tool.ini");
}

TEST(DataFolder, ProgramFolderIsBesideTheExecutableOrInstalledUnderShare) {
    TempTree t;
    // A startup.jpg beside the executable marks the folder as holding the program's files, as in a
    // build tree.
    t.file("build/startup.jpg");
    t.folder("usr/bin");
    t.folder("usr/share/darvick");
    t.folder("plain/bin");
    struct Case {
        std::string exeFolder, expected;
    } cases[] = {
        {t.path("build"), t.path("build") + "/"},               // build tree: files beside the program
        {t.path("usr/bin"), t.path("usr/share/darvick") + "/"}, // installed in a prefix
        {t.path("usr/bin") + "/", t.path("usr/share/darvick") + "/"},
        {t.path("plain/bin"), t.path("plain/bin") + "/"}, // neither: the executable's folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(locateProgramFolder(c.exeFolder), c.expected) << c.exeFolder;
    // The picture beside the program wins over an installed copy.
    t.file("usr/bin/startup.jpg");
    EXPECT_EQ(locateProgramFolder(t.path("usr/bin")), t.path("usr/bin") + "/");
}

TEST(DataFolder, ReadOnlyProgramConfigWritesToTheIndividualFolder) {
    TempTree t;
    DataFolders f{t.path("home/.config/Velmoran/Darvick") + "/", t.path("etc/Velmoran/Darvick") + "/",
                  t.path("usr/share/darvick/config") + "/"};
    t.folder("usr/share/darvick/config");
    t.folder("home");
    // The child may no longer be root: let it reach the tree and make its own settings folder.
    chmod(t.path().c_str(), 0755);
    chmod(t.path("home").c_str(), 0777);
    chmod(t.path("usr/share/darvick/config").c_str(), 0555);
    chmod(t.path("usr/share/darvick").c_str(), 0555);

    // The program config folder is at 0555, so the child can't save there: settingsWriteFolder has
    // to fall back to the individual folder and make it, and the next chooseDataFolder then finds
    // that folder and reads Left back as 7.
    const std::string out = asUnprivilegedChild([&] {
        const std::string start = chooseDataFolder(f);
        const std::string folder = settingsWriteFolder(f, start);
        IniFile ini;
        ini.writeInt("Window", "Left", 7);
        const bool saved = ini.save(settingsFilePath(folder, "darvick"));
        // What the next start finds, and what it reads there.
        const std::string next = chooseDataFolder(f);
        IniFile again;
        again.load(settingsFilePath(next, "darvick"));
        return start + "|" + folder + "|" + (saved ? "saved" : "lost") + "|" + next + "|" +
               std::to_string(again.readInt("Window", "Left", 0));
    });
    EXPECT_EQ(out, f.programConfig + "|" + f.individual + "|saved|" + f.individual + "|7");
}

TEST(DataFolder, WritableOrChosenFoldersAreKeptForWriting) {
    TempTree t;
    DataFolders f{t.path("ind") + "/", t.path("com") + "/", t.path("build/config") + "/"};
    t.folder("build/config");
    t.folder("com");
    // A build-tree run keeps its config folder, and nothing else is created.
    EXPECT_EQ(settingsWriteFolder(f, f.programConfig), f.programConfig);
    EXPECT_EQ(settingsWriteFolder(f, f.common), f.common);
    EXPECT_FALSE(std::filesystem::exists(f.individual));
    // A program config folder that does not exist can't take the settings either.
    std::filesystem::remove(t.path("build/config"));
    // With the config folder removed, the individual folder is chosen and created for writing.
    EXPECT_EQ(settingsWriteFolder(f, f.programConfig), f.individual);
    EXPECT_TRUE(std::filesystem::is_directory(f.individual));
    // Without any individual folder to fall back on, the data folder stays.
    DataFolders noHome{"", f.common, f.programConfig};
    EXPECT_EQ(settingsWriteFolder(noHome, f.programConfig), f.programConfig);
}

namespace {

// Records every prompt call, question texts, error texts and informational texts, and answers each
// question with answer, which is Yes unless a case sets it. The callbacks from get() capture this,
// so the Prompts must outlive the switch call they are passed to.
struct Prompts {
    std::vector<std::string> asked, errors, informed;
    Answer answer = Answer::Yes;
    PlaceSwitchPrompts get() {
        return {[this](const std::string& t, bool) {
                    asked.push_back(t);
                    return answer;
                },
                [this](const std::string& t) { errors.push_back(t); },
                [this](const std::string& t) { informed.push_back(t); }};
    }
};

struct Places {
    TempTree t;
    // f can use t because members are built in declaration order and t is declared first.
    DataFolders f{t.path("ind") + "/", t.path("com") + "/", t.path("prog/config") + "/"};
};

} // namespace

TEST(PlaceSwitch, GoingIndividualCopiesFromTheChosenSource) {
    struct Case {
        bool commonExists;
        Answer answer;
        const char* wantFile; // the file the new individual folder holds, "" for none
        bool changed;
    } cases[] = {
        {true, Answer::Yes, "from-common", true},
        {true, Answer::No, "from-program", true},
        {false, Answer::Yes, "from-program", true},
        {true, Answer::Closed, "", false},
    };
    for (const auto& c : cases) {
        Places p;
        p.t.file("prog/config/darvick.ini", "from-program");
        p.t.file("prog/config/sub/x", "");
        if (c.commonExists)
            p.t.file("com/darvick.ini", "from-common");
        Prompts q;
        q.answer = c.answer;
        // Starting from the program config folder: when a common folder exists the user is asked
        // whether to copy from it (Yes) or from the program config folder (No), and Closed cancels
        // without making anything; without a common folder no question is asked.
        PlaceSwitchResult r = switchSettingsPlace(p.f, p.f.programConfig, true, q.get());
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(q.asked.size(), c.commonExists ? 1u : 0u);
        if (c.changed) {
            EXPECT_EQ(r.dataFolder, p.f.individual);
            EXPECT_EQ(readFile(p.f.individual + "darvick.ini"), c.wantFile);
            // Only the settings file is copied; the sub folder beside it is not.
            EXPECT_FALSE(std::filesystem::exists(p.f.individual + "sub"));
            // The caption follows which folders exist on disk, so after a change it offers the
            // opposite choice.
            EXPECT_EQ(placeSwitchCaption(p.f), "共通設定にする");
        } else {
            EXPECT_FALSE(r.refreshCaption);
            EXPECT_FALSE(std::filesystem::exists(p.f.individual));
            EXPECT_EQ(placeSwitchCaption(p.f), "個別設定にする");
        }
    }
}

TEST(PlaceSwitch, GoingCommon) {
    {
        // Yes: the individual settings are copied over the common ones and written there at the end.
        Places p;
        p.t.file("ind/darvick.ini", "mine");
        p.t.file("com/darvick.ini", "theirs");
        Prompts q;
        PlaceSwitchResult r = switchSettingsPlace(p.f, p.f.individual, true, q.get());
        EXPECT_TRUE(r.changed);
        EXPECT_TRUE(r.writeAtEnd);
        EXPECT_FALSE(r.restart);
        EXPECT_EQ(r.dataFolder, p.f.common);
        EXPECT_EQ(readFile(p.f.common + "darvick.ini"), "mine");
        // Once its settings are in the common folder, the individual folder is removed.
        EXPECT_FALSE(std::filesystem::exists(p.f.individual));
    }
    {
        // No: the existing common settings win, nothing of this run is written, and the program restarts.
        Places p;
        p.t.file("ind/darvick.ini", "mine");
        p.t.file("com/darvick.ini", "theirs");
        Prompts q;
        q.answer = Answer::No;
        PlaceSwitchResult r = switchSettingsPlace(p.f, p.f.individual, true, q.get());
        EXPECT_FALSE(r.writeAtEnd);
        // With No the common file keeps its text and the user is told kRestarting; writeAtEnd is
        // off, so this run does not save over the common settings.
        EXPECT_TRUE(r.restart);
        EXPECT_EQ(q.informed, std::vector<std::string>{kRestarting});
        EXPECT_EQ(readFile(p.f.common + "darvick.ini"), "theirs");
    }
}

TEST(PlaceSwitch, GoingCommonWithoutACommonFolder) {
    // No common folder: no question. A writable program config folder takes over; otherwise (an
    // installed program) the common folder is made, and when even that fails nothing changes.
    enum class Config { Writable, Missing };
    struct Case {
        Config config;
        bool commonCanBeMade;
        const char* wantFolder; // "config", "common" or "individual"
    } cases[] = {
        {Config::Writable, true, "config"},
        {Config::Missing, true, "common"},
        {Config::Missing, false, "individual"},
    };
    for (const auto& c : cases) {
        Places p;
        p.t.file("ind/darvick.ini", "mine");
        if (c.config == Config::Writable)
            p.t.folder("prog/config");
        DataFolders f = p.f;
        if (!c.commonCanBeMade) {
            // A regular file named "blocked" means no folder can be made below it, whatever the
            // rights are.
            p.t.file("blocked", "");
            f.common = p.t.path("blocked/Velmoran/Darvick") + "/";
        }
        Prompts q;
        PlaceSwitchResult r = switchSettingsPlace(f, f.individual, true, q.get());
        const std::string want = std::string(c.wantFolder) == "config"   ? f.programConfig
                                 : std::string(c.wantFolder) == "common" ? f.common
                                                                         : f.individual;
        SCOPED_TRACE(c.wantFolder);
        EXPECT_TRUE(q.asked.empty());
        EXPECT_EQ(r.dataFolder, want);
        EXPECT_TRUE(r.writeAtEnd);
        EXPECT_FALSE(r.restart);
        // Only the fallback to the individual folder counts as no change; it keeps that folder and
        // reports one error, and in every case writeAtEnd is set and no question is asked.
        EXPECT_EQ(r.changed, want != f.individual);
        EXPECT_EQ(std::filesystem::exists(f.individual), want == f.individual);
        EXPECT_EQ(q.errors.size(), want == f.individual ? 1u : 0u);
        // What the close writes to, and so what the next start finds.
        EXPECT_EQ(settingsWriteFolder(f, r.dataFolder), want);
        EXPECT_EQ(chooseDataFolder(f), want);
        // The caption follows the folder that ended up in use, and so does the next start's
        // chooseDataFolder.
        EXPECT_EQ(placeSwitchCaption(f), want == f.individual ? "共通設定にする" : "個別設定にする");
    }
}

TEST(PlaceSwitch, FailedCopyToCommonKeepsTheIndividualSettings) {
    Places p;
    p.t.file("ind/darvick.ini", "mine");
    // A folder where the file should go makes the copy fail whatever the rights are.
    p.t.folder("com/darvick.ini");
    Prompts q;
    PlaceSwitchResult r = switchSettingsPlace(p.f, p.f.individual, true, q.get());
    // The failed copy leaves the data folder and the individual file as they were, and is reported
    // as one error.
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.dataFolder, p.f.individual);
    EXPECT_EQ(q.errors.size(), 1u);
    EXPECT_EQ(readFile(p.f.individual + "darvick.ini"), "mine");
}
