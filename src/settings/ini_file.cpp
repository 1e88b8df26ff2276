/*
 * Keeps a profile-style file as a list of lines, each tagged as section header, key line or other,
 * so reads scan it and writes replace or insert single lines while everything else is saved back
 * unchanged. load and parse fill the list; findSection and findKey search it; the read functions
 * go through value, and the write functions all end in writeString. Saving rewrites every line end
 * as LF.
 */
#include "settings/ini_file.h"

#include "platform/output_file.h"
#include "settings/read_file.h"

#include <cerrno>
#include <charconv>

namespace darvick {
namespace {

// Only space, tab, CR and LF count as blanks.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only ASCII a-z, so non-ASCII bytes must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<long long> parseProfileInt(std::string_view text) {
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    long long v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    int base = 10;
    // The size check keeps "0x" alone out of the hex branch: from_chars then reads it as decimal,
    // stops at the x, and ptr != last gives nullopt. A leading '+' is skipped by hand because
    // from_chars accepts only '-'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        first += 2;
        base = 16;
    } else if (text[0] == '+') {
        ++first;
    }
    // from_chars takes a minus sign for a signed type in any base, so "0x-1" would otherwise read
    // as -1.
    if (base == 16 && first < last && (*first == '-' || *first == '+'))
        return std::nullopt;
    auto [ptr, ec] = std::from_chars(first, last, v, base);
    // "12abc" leaves ptr short of last, and a number beyond long long gives result_out_of_range;
    // both give nullopt.
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return v;
}

bool IniFile::load(const std::string& path) {
    lines_.clear();
    std::string text;
    if (!readWholeFile(path, text))
        return false;
    parse(text);
    return true;
}

void IniFile::parse(std::string_view text) {
    lines_.clear();
    // Every mark, not only one: a file that an editor saved with a second mark would otherwise keep a
    // first section the reader never sees, and the saved text (written without a mark) would read
    // differently from the text it was made from.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string current;
    size_t pos = 0;
    while (pos < text.size()) {
        // CR, LF and CR LF each end one line; a final line end adds no empty line, because the
        // loop stops once pos reaches the size.
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        Line line;
        line.text = std::string(raw);
        std::string_view t = trim(raw);
        // A header needs a leading '[' and some ']'; text after ']' is ignored, and "[a" is
        // neither header nor key.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            line.isSection = true;
            line.section = std::string(trim(t.substr(1, t.find(']') - 1)));
            current = line.section;
        } else if (!t.empty() && t.front() != ';' && t.find('=') != std::string_view::npos) {
            line.isKey = true;
            line.key = std::string(trim(t.substr(0, t.find('='))));
            line.section = current;
        }
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l.text;
        out += "\n";
    }
    return out;
}

bool IniFile::save(const std::string& path) const {
    OutputFile out;
    if (!regularOrMissing(path) || !out.open(path))
        return false;
    out.write(text());
    return out.commit();
}

long IniFile::findSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && sameName(lines_[i].section, section))
            return static_cast<long>(i);
    return -1;
}

long IniFile::findKey(std::string_view section, std::string_view key) const {
    // Keys before any section header belong to no section and are never found.
    bool inSection = false;
    // inSection turns on again at each header with that name, so a section repeated later in the
    // file is searched too; the first matching key wins.
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.isSection)
            inSection = sameName(l.section, section);
        else if (inSection && l.isKey && sameName(l.key, key))
            return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    long i = findKey(section, key);
    if (i < 0)
        return std::nullopt;
    std::string_view t = lines_[static_cast<size_t>(i)].text;
    // Everything after the first '=' is the value: "a=b=c" gives "b=c".
    return std::string(trim(t.substr(t.find('=') + 1)));
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = value(section, key);
    return v ? *v : std::string(def);
}

long long IniFile::readInt(std::string_view section, std::string_view key, long long def) const {
    auto v = value(section, key);
    if (!v)
        return def;
    return parseProfileInt(*v).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // def goes in as 1 or 0, so a missing or non-numeric value returns def unchanged.
    return readInt(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside a value would start a new line of the file; keep the value on its line.
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n')
            c = ' ';
    Line line;
    line.text = std::string(key) + "=" + clean;
    line.key = std::string(key);
    line.isKey = true;
    if (long i = findKey(section, key); i >= 0) {
        // The line keeps its place and stored section name, but the key is now spelled as the
        // caller gave it.
        line.section = lines_[static_cast<size_t>(i)].section;
        lines_[static_cast<size_t>(i)] = std::move(line);
        return;
    }
    long s = findSection(section);
    if (s < 0) {
        Line head;
        head.text = "[" + std::string(section) + "]";
        head.section = std::string(section);
        head.isSection = true;
        lines_.push_back(std::move(head));
        line.section = std::string(section);
        lines_.push_back(std::move(line));
        return;
    }
    // After the section's last key (blank lines and comments before the next section stay after it).
    size_t at = static_cast<size_t>(s) + 1;
    // With the header at 3, keys at 4 and 5, a blank at 6 and a header at 7, at ends as 6, so the
    // new key lands between 5 and the blank.
    for (size_t i = at; i < lines_.size() && !lines_[i].isSection; ++i)
        if (lines_[i].isKey)
            at = i + 1;
    line.section = lines_[static_cast<size_t>(s)].section;
    lines_.insert(lines_.begin() + static_cast<long>(at), std::move(line));
}

void IniFile::writeInt(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

} // namespace darvick
