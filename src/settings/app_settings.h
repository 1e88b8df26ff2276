#pragma once
// The main window's remembered state: every key of the "Window" and "Condition" sections with its
// default, read and written in one fixed order. The window copies these into and out of its controls.

#include "explore/walk.h"
#include "settings/ini_file.h"

#include <string>

namespace darvick {

struct WindowGeometry {
    int left = 50;
    int top = 50;
    int width = 640;
    int height = 480;
    int buttonSize = 0;
    int panel3Height = 300;
    int panel15Height = 300;
};

struct ConditionSettings {
    int theme = 0;
    int prgNum = 1;
    std::string crntFileName;
    std::string crntFilePath;
    std::string parentFolder;
    int toDoKind = 1;
    int locNum = 1;
    int browsIndx = 0;
    int deployIndx = 0;
    bool targetMask = false;
    bool excludeMask = false;
    bool divideSht = false;
    bool hyperLnk = false;
    int hyperSht = 0;
    int dividePos = 0;
    int columnPos = 1;
    int rowPos = 1;
    bool outputDate = true;
    bool trnsState = true;
    bool relativePath = false;
    bool relativePathEnbl = true;
    bool originPathLink = false;
    bool tableTitle = false;
    int tRowPos = 1;
    bool lyCpy = false;
    bool fTimeStmpFlg1 = false;
    bool fTimeStmpFlg2 = false;
    std::string datPath;
    std::string dstPath;
    // Folders the window's walk reads at once (1 to kMaxWalkThreads); other values read as the default.
    int walkThreads = static_cast<int>(kDefaultWalkThreads);
    // Workbook extras, off by default so that an older settings file gives the plain workbook.
    bool outline = false;
    bool freezeHeader = false;
    bool autoFilter = false;
    std::string extraColumns; // "size,modified,type,files", any subset in the user's order
};

struct AppSettings {
    WindowGeometry window;
    ConditionSettings condition;
};

AppSettings readAppSettings(const IniFile& ini);
void writeAppSettings(IniFile& ini, const AppSettings& s);

// The window's minimum size, and the left edge brought onto the desktop (the top edge is kept).
inline constexpr int kMinWindowWidth = 800;
inline constexpr int kMinWindowHeight = 600;
struct Rect {
    int left, top, width, height;
};
Rect placeWindow(const WindowGeometry& g, const Rect& desktop);

} // namespace darvick
