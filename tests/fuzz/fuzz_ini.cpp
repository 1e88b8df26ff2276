// A settings file of any content: reading never crashes, the window placement made from whatever it
// holds stays on the desktop's arithmetic, and what the program writes back reads as what it read.

#include "fuzz_check.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"

#include <climits>

using namespace darvick;

namespace {

bool sameSettings(const AppSettings& a, const AppSettings& b) {
    const WindowGeometry &w = a.window, &v = b.window;
    const ConditionSettings &c = a.condition, &d = b.condition;
    return w.left == v.left && w.top == v.top && w.width == v.width && w.height == v.height &&
           w.buttonSize == v.buttonSize && w.panel3Height == v.panel3Height &&
           w.panel15Height == v.panel15Height && c.theme == d.theme && c.prgNum == d.prgNum &&
           c.crntFileName == d.crntFileName && c.crntFilePath == d.crntFilePath &&
           c.parentFolder == d.parentFolder && c.toDoKind == d.toDoKind && c.locNum == d.locNum &&
           c.browsIndx == d.browsIndx && c.deployIndx == d.deployIndx && c.targetMask == d.targetMask &&
           c.excludeMask == d.excludeMask && c.divideSht == d.divideSht && c.hyperLnk == d.hyperLnk &&
           c.hyperSht == d.hyperSht && c.dividePos == d.dividePos && c.columnPos == d.columnPos &&
           c.rowPos == d.rowPos && c.outputDate == d.outputDate && c.trnsState == d.trnsState &&
           c.relativePath == d.relativePath && c.relativePathEnbl == d.relativePathEnbl &&
           c.originPathLink == d.originPathLink && c.tableTitle == d.tableTitle && c.tRowPos == d.tRowPos &&
           c.lyCpy == d.lyCpy && c.fTimeStmpFlg1 == d.fTimeStmpFlg1 && c.fTimeStmpFlg2 == d.fTimeStmpFlg2 &&
           c.datPath == d.datPath && c.dstPath == d.dstPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.parse(text);
    AppSettings read = readAppSettings(ini);

    for (Rect desktop : {Rect{0, 0, 1920, 1080}, Rect{-1920, 0, 3840, 1080}}) {
        Rect r = placeWindow(read.window, desktop);
        FUZZ_CHECK(r.width >= kMinWindowWidth && r.height >= kMinWindowHeight);
        FUZZ_CHECK(r.left >= desktop.left);
    }

    // Reading the program's own text back changes nothing, and neither does a second save.
    std::string once = ini.text();
    IniFile again;
    again.parse(once);
    FUZZ_CHECK(again.text() == once);

    writeAppSettings(ini, read);
    IniFile saved;
    saved.parse(ini.text());
    FUZZ_CHECK(sameSettings(readAppSettings(saved), read));
    writeAppSettings(saved, read);
    FUZZ_CHECK(saved.text() == ini.text());

    // A value with line breaks stays on its own line and reads back trimmed.
    saved.writeString("Condition", "DstPath", text.substr(0, 64));
    IniFile third;
    third.parse(saved.text());
    FUZZ_CHECK(third.readString("Condition", "DstPath", "?") ==
               saved.readString("Condition", "DstPath", "!"));
    return 0;
}
