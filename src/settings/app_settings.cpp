/*
 * Moves AppSettings to and from an IniFile, under a "Window" section for geometry and a
 * "Condition" section for search and output options. Reading starts from a default AppSettings and
 * passes each current value as the default, so a key that can't be used keeps the struct's
 * default. String keys default to "" instead. placeWindow turns the stored geometry into a
 * rectangle that starts within the desktop horizontally.
 */
#include "settings/app_settings.h"

#include <algorithm>
#include <climits>

namespace darvick {
namespace {

constexpr const char* kWindow = "Window";
constexpr const char* kCondition = "Condition";

int readInt(const IniFile& ini, const char* section, const char* key, int def) {
    long long v = ini.readInt(section, key, def);
    // IniFile gives 64-bit values. Anything outside int's range, such as 3000000000, yields def
    // rather than a wrapped number.
    return v < INT_MIN || v > INT_MAX ? def : static_cast<int>(v);
}

} // namespace

AppSettings readAppSettings(const IniFile& ini) {
    AppSettings s;
    WindowGeometry& w = s.window;
    w.left = readInt(ini, kWindow, "Left", w.left);
    w.top = readInt(ini, kWindow, "Top", w.top);
    w.width = readInt(ini, kWindow, "Width", w.width);
    w.height = readInt(ini, kWindow, "Height", w.height);
    w.buttonSize = readInt(ini, kWindow, "ButtonSize", w.buttonSize);
    w.panel3Height = readInt(ini, kWindow, "Panel3Height", w.panel3Height);
    w.panel15Height = readInt(ini, kWindow, "Panel15Height", w.panel15Height);

    ConditionSettings& c = s.condition;
    c.crntFileName = ini.readString(kCondition, "CrntFileName", "");
    c.crntFilePath = ini.readString(kCondition, "CrntFilePATH", "");
    c.parentFolder = ini.readString(kCondition, "ParentFolder", "");
    c.prgNum = readInt(ini, kCondition, "PrgNum", c.prgNum);
    c.toDoKind = readInt(ini, kCondition, "ToDoKind", c.toDoKind);
    c.locNum = readInt(ini, kCondition, "LocNum", c.locNum);
    c.browsIndx = readInt(ini, kCondition, "BrowsIndx", c.browsIndx);
    c.deployIndx = readInt(ini, kCondition, "DeployIndx", c.deployIndx);
    c.targetMask = ini.readBool(kCondition, "TargetMask", c.targetMask);
    c.excludeMask = ini.readBool(kCondition, "ExcludeMask", c.excludeMask);
    c.divideSht = ini.readBool(kCondition, "DivideSht", c.divideSht);
    c.hyperLnk = ini.readBool(kCondition, "HyperLnk", c.hyperLnk);
    c.hyperSht = readInt(ini, kCondition, "HyperSht", c.hyperSht);
    c.dividePos = readInt(ini, kCondition, "DividePos", c.dividePos);
    c.columnPos = readInt(ini, kCondition, "ColumnPos", c.columnPos);
    c.rowPos = readInt(ini, kCondition, "RowPos", c.rowPos);
    c.outputDate = ini.readBool(kCondition, "OutputDate", c.outputDate);
    c.trnsState = ini.readBool(kCondition, "TrnsState", c.trnsState);
    c.relativePath = ini.readBool(kCondition, "RelativePath", c.relativePath);
    c.relativePathEnbl = ini.readBool(kCondition, "RelativePathEnbl", c.relativePathEnbl);
    c.originPathLink = ini.readBool(kCondition, "OriginPathLink", c.originPathLink);
    c.tableTitle = ini.readBool(kCondition, "TableTitle", c.tableTitle);
    c.tRowPos = readInt(ini, kCondition, "TRowPos", c.tRowPos);
    c.lyCpy = ini.readBool(kCondition, "LyCpy", c.lyCpy);
    c.fTimeStmpFlg1 = ini.readBool(kCondition, "FTimeStmpFlg1", c.fTimeStmpFlg1);
    c.fTimeStmpFlg2 = ini.readBool(kCondition, "FTimeStmpFlg2", c.fTimeStmpFlg2);
    c.datPath = ini.readString(kCondition, "DatPath", "");
    c.dstPath = ini.readString(kCondition, "DstPath", "");
    c.outline = ini.readBool(kCondition, "Outline", c.outline);
    c.freezeHeader = ini.readBool(kCondition, "FreezeHeader", c.freezeHeader);
    c.autoFilter = ini.readBool(kCondition, "AutoFilter", c.autoFilter);
    c.extraColumns = ini.readString(kCondition, "ExtraColumns", "");
    c.theme = readInt(ini, kCondition, "Theme", c.theme);
    // A thread count outside 1 to kMaxWalkThreads, such as 0 or a negative value, leaves the
    // default in place.
    int threads = readInt(ini, kCondition, "WalkThreads", c.walkThreads);
    if (threads >= 1 && threads <= static_cast<int>(kMaxWalkThreads))
        c.walkThreads = threads;
    return s;
}

void writeAppSettings(IniFile& ini, const AppSettings& s) {
    const WindowGeometry& w = s.window;
    ini.writeInt(kWindow, "Left", w.left);
    ini.writeInt(kWindow, "Top", w.top);
    ini.writeInt(kWindow, "Width", w.width);
    ini.writeInt(kWindow, "Height", w.height);
    ini.writeInt(kWindow, "ButtonSize", w.buttonSize);
    ini.writeInt(kWindow, "Panel3Height", w.panel3Height);
    ini.writeInt(kWindow, "Panel15Height", w.panel15Height);

    const ConditionSettings& c = s.condition;
    ini.writeInt(kCondition, "Theme", c.theme);
    ini.writeInt(kCondition, "PrgNum", c.prgNum);
    ini.writeString(kCondition, "CrntFileName", c.crntFileName);
    ini.writeString(kCondition, "CrntFilePATH", c.crntFilePath);
    ini.writeString(kCondition, "ParentFolder", c.parentFolder);
    ini.writeInt(kCondition, "ToDoKind", c.toDoKind);
    ini.writeInt(kCondition, "LocNum", c.locNum);
    ini.writeInt(kCondition, "BrowsIndx", c.browsIndx);
    ini.writeInt(kCondition, "DeployIndx", c.deployIndx);
    ini.writeBool(kCondition, "TargetMask", c.targetMask);
    ini.writeBool(kCondition, "ExcludeMask", c.excludeMask);
    ini.writeBool(kCondition, "DivideSht", c.divideSht);
    ini.writeBool(kCondition, "HyperLnk", c.hyperLnk);
    ini.writeInt(kCondition, "HyperSht", c.hyperSht);
    ini.writeInt(kCondition, "DividePos", c.dividePos);
    ini.writeInt(kCondition, "ColumnPos", c.columnPos);
    ini.writeInt(kCondition, "RowPos", c.rowPos);
    ini.writeBool(kCondition, "OutputDate", c.outputDate);
    ini.writeBool(kCondition, "TrnsState", c.trnsState);
    ini.writeBool(kCondition, "RelativePath", c.relativePath);
    ini.writeBool(kCondition, "RelativePathEnbl", c.relativePathEnbl);
    ini.writeBool(kCondition, "OriginPathLink", c.originPathLink);
    ini.writeBool(kCondition, "TableTitle", c.tableTitle);
    ini.writeInt(kCondition, "TRowPos", c.tRowPos);
    ini.writeBool(kCondition, "LyCpy", c.lyCpy);
    ini.writeBool(kCondition, "FTimeStmpFlg1", c.fTimeStmpFlg1);
    ini.writeBool(kCondition, "FTimeStmpFlg2", c.fTimeStmpFlg2);
    ini.writeString(kCondition, "DatPath", c.datPath);
    ini.writeString(kCondition, "DstPath", c.dstPath);
    ini.writeInt(kCondition, "WalkThreads", c.walkThreads);
    ini.writeBool(kCondition, "Outline", c.outline);
    ini.writeBool(kCondition, "FreezeHeader", c.freezeHeader);
    ini.writeBool(kCondition, "AutoFilter", c.autoFilter);
    ini.writeString(kCondition, "ExtraColumns", c.extraColumns);
}

Rect placeWindow(const WindowGeometry& g, const Rect& desktop) {
    // Width and height are raised to the minimums. Only the horizontal position is corrected; top
    // is kept as stored.
    Rect r{g.left, g.top, std::max(g.width, kMinWindowWidth), std::max(g.height, kMinWindowHeight)};
    // The settings file may hold any int: the edges are compared in 64 bits so that a huge left or
    // width cannot overflow.
    const long long right = static_cast<long long>(r.left) + r.width;
    const long long desktopRight = static_cast<long long>(desktop.left) + desktop.width;
    // Desktop left 0 and width 1920 with a 400-wide window at 1800: the right edge is 2200, past
    // 1920, so left becomes 1520. A window wider than the desktop gets max(0, 1920 − 2500) = 0.
    if (r.left < desktop.left)
        r.left = desktop.left;
    else if (right > desktopRight)
        r.left = static_cast<int>(std::max<long long>(desktop.left, desktopRight - r.width));
    return r;
}

} // namespace darvick
