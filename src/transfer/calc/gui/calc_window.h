#pragma once
// What the main window needs of the Calc back end beyond the transfer driver: the back end it keeps
// for its whole run (a visible private office that outlives the window and is reused while it
// answers) and the question asked before `Calc終了` ends an office whose document nobody saved.

#include "transfer/calc/calc_backend.h"

#include <memory>

class QWidget;

namespace darvick::calc {

// A back end whose office shows its documents, with its work folders in the user's cache folder.
// After a transfer whose open() failed with refusedRelativeLinks(), the window unchecks and disables
// the relative-link check box (`CheckBox7`) and leaves `TrnsBook` disabled.
std::unique_ptr<CalcBackend> makeWindowCalcBackend();

// Ending the office drops its documents without a word, so when one holds unsaved changes the user
// is asked first (No preselected). True when the office may be ended.
bool confirmCalcEnd(QWidget* parent, CalcBackend& backend);

inline constexpr const char* kUnsavedCalcQuestion =
    "Calcのドキュメントが保存されていません。\n保存しないでCalcを終了しますか？";

} // namespace darvick::calc
