#pragma once
// Connects the file commands to the main window: the pop-up menu's time stamps, open-with and
// set-search-path, the grid's header click (level copy) and the two copy-stamp check boxes.

class TFrmNomvar;

namespace darvick::fileops {

void wireFileOps(TFrmNomvar& w);

} // namespace darvick::fileops
