#pragma once
// Copying one file without ever replacing what is already there, and making a folder with its parents.

#include <string>

namespace darvick::fileops {

// Copies the regular file source to target, which must not exist yet (O_EXCL), keeping the permission
// bits. A partly written target is removed again. False with errno set on failure (EEXIST when the
// target is there; EINVAL for a source that is no regular file, such as a pipe that would never end).
bool copyFileNoOverwrite(const std::string& source, const std::string& target);

// Creates folder and every missing parent; true when it exists as a folder afterwards.
bool createFolders(const std::string& folder);

} // namespace darvick::fileops
