#pragma once
// What the main window owns for the whole run besides its controls' values. Every subsystem reads its
// inputs here and writes its results here; add a field for what your subsystem keeps.

#include "explore/search_result.h"
#include "explore/walk.h"
#include "grid/grid.h"
#include "ui/pause_gate.h"

#include <QString>
#include <atomic>

namespace darvick::ui {

struct RunState {
    // The search list (JvListBox1) and, when level copy was on, the attribute records (JvListBox2).
    SearchResult search;
    bool lyCpyFlg = false; // LyCpyFlg: level copy was on when the last walk started

    // Stop_Flg: set by the stop confirmation's OK (GUI thread), read and cleared by the running
    // operation (possibly on a worker thread).
    std::atomic<bool> stopFlag{false};
    // Closed while the stop confirmation is open: the running operation waits at its stop test.
    PauseGate pause;
    bool operationRunning = false;

    // The expansion grid (JvStringGrid1's cells, the link list ListBox3 and the size totals SumFSize),
    // owned by the grid commands, which set this once they are wired; ExMode is the layout it was built
    // in. SelCpyFlg: a level copy selection is open (every expansion clears it).
    const darvick::Grid* grid = nullptr;
    int exMode = 0;
    bool selCpyFlg = false;

    int styleNum = 0; // StyleNum: the theme number saved at the end
    int prgNum = 1;   // PrgNum: 1 Excel, 2 Calc
    int toDoKind = 1; // ToDoKind: 1 search tab, 2 grid tab
    int locNum = 1;   // LocNum: 1 the path field, 2 the parent folder is the search root
    int toolButtonNum = 0;
    int cDpi = 96; // CDpi: the screen's dots per inch
    int controlBarWidth = 0;
    QString datPath;                                     // Dat_Path: where the save dialogs open
    QString dstPath;                                     // Dst_Path: level-copy destination
    unsigned walkThreads = darvick::kDefaultWalkThreads; // folders the walk reads at once

    bool commonConfigFlg = false; // common_ConfigFlg: write the settings at the end
    QString myAppDataPath;        // MyAppDataPath (ends with "/")
    QString iniFilePath;          // IniFilePath
    QString programFolder;        // the executable's folder (ends with "/")
    QString compiledHelpFile;     // CompiledHelpFile
};

} // namespace darvick::ui
