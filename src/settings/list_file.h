#pragma once
// The list files beside the settings (path history, target masks, exclusion masks): UTF-8 with a
// byte-order mark, every line ended by CR LF. Reading accepts any line end, and every line, an empty
// one too, is an entry. A file with a UTF-16 byte-order mark is read as UTF-16; other bytes are kept as
// they are, valid UTF-8 or not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

// nullopt when the file is missing or unreadable.
std::optional<std::vector<std::string>> readListFile(const std::string& path);
std::vector<std::string> parseListText(std::string_view text);

// Written whole or not at all; false when it could not be written.
bool writeListFile(const std::string& path, const std::vector<std::string>& entries);

} // namespace darvick
