#pragma once

#include <string>

namespace darvick {

// The whole of a regular file; false for a missing, unreadable or non-regular one (a folder, a device).
bool readWholeFile(const std::string& path, std::string& text);

} // namespace darvick
