#pragma once

#include <string>

namespace darvick {

// The whole of a regular file; false for a missing, unreadable or non-regular one (a folder, a device).
bool readWholeFile(const std::string& path, std::string& text);

// True when path is a regular file or does not exist: the only places a settings or list file is
// written to (writing into a named pipe would wait for a reader, a device is no file to keep).
bool regularOrMissing(const std::string& path);

} // namespace darvick
