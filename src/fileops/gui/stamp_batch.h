#pragma once
// Runs a time-stamp batch on a worker thread behind a modal progress window: the main window keeps
// painting between files but takes no input, so the list and the grid the batch was taken from cannot
// change under it. The window's "処理中止" ends the batch before its next file, as the main window's
// close does.

#include "fileops/time_stamp.h"

#include <string>
#include <vector>

class QWidget;

namespace darvick::fileops {

StampBatchResult runStampBatch(QWidget* parent, const std::vector<std::string>& paths,
                               const StampRequest& request);

} // namespace darvick::fileops
