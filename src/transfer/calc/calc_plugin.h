#pragma once
// The Calc back end lives in a plug-in of its own (darvick-calc.so), opened only when a document goes to
// the office: the office's libraries and type registries then load only for those runs, and the other
// commands start without them. The plug-in exports one C function of this type.

#include "transfer/backend.h"
#include "transfer/backend_factory.h"

namespace darvick::calc {

// The plug-in file's name and the name of its one function.
inline constexpr const char* kPluginFileName = "darvick-calc.so";
inline constexpr const char* kPluginEntryName = "darvick_calc_backend_new";

// Makes a Calc back end from the caller's options; null when the plug-in was built from another version
// than version (the types that cross between them would not agree).
using PluginEntry = transfer::SpreadsheetBackend* (*)(const char* version, transfer::BackendOptions* options);

} // namespace darvick::calc
