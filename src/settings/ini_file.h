#pragma once
// A settings file in the profile style: "[Section]" lines, "Key=Value" lines, section and key names
// compared without regard to ASCII case. Rewriting keeps every line it did not change (comments, other
// sections, unknown keys) where it was, so other windows' sections survive the main window's save.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

class IniFile {
public:
    // Replaces the contents with the file's; a missing or unreadable file gives an empty one (false).
    bool load(const std::string& path);
    void parse(std::string_view text);

    // Writes the whole file under a temporary name and renames it into place; false (the old file kept)
    // when that fails.
    bool save(const std::string& path) const;
    std::string text() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Text as it stands (blanks around it trimmed).
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or "0x" followed by hex digits; anything else (or nothing) gives def.
    long long readInt(std::string_view section, std::string_view key, long long def) const;
    // True for any non-zero number; def when the value is not a number.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Changes the key in place, or adds it at the end of its section (the section at the end of the file).
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);

private:
    struct Line {
        std::string text;    // the line as read or written, without its line end
        std::string section; // for section lines: the name
        std::string key;     // for key lines: the name (as written)
        bool isSection = false;
        bool isKey = false;
    };
    // Index of the key's line, or of the section's line when the key is missing (-1 without section).
    long findSection(std::string_view section) const;
    long findKey(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
};

// "0x1F" -> 31, "-3" -> -3, "  12 " -> 12; nullopt for "", "12abc", "0x".
std::optional<long long> parseProfileInt(std::string_view text);

} // namespace darvick
