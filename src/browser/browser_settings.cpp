/*
 * Holds the folder browser's settings rules as plain functions over a ProfileStore, plus an
 * in-memory store. MemoryProfile keys every value by case-folded section and key and keeps
 * integers as text, read back with the same lenient parser. readAtCreation, rereadAtShow and
 * writeAtHide move a BrowserSettings to and from a store, applying the narrow-tree,
 * zero-column-limit and width-slot rules. The up-button tests and reopenChain are pure functions
 * the window calls with strings; reopenChain gets the disk listing only through the FolderLister
 * it is handed.
 */
#include "browser/browser_settings.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace darvick::browser {
namespace {

char foldAscii(char c) {
    // ASCII letters only; bytes of multi-byte UTF-8 characters lie outside A to Z and pass
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), foldAscii);
    return out;
}

// Decimal with an optional sign, or "0x" and hex digits, with surrounding blanks allowed.
bool parseProfileInt(std::string_view text, int& value) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // A lone "0x" has size 2 and falls to the decimal path, where it fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned int u = 0;
        auto [p, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), u, 16);
        if (ec != std::errc() || p != text.data() + text.size())
            return false;
        // Hex is read as unsigned and then cast, so "0x10" gives 16 and "0xFFFFFFFF" gives -1.
        value = static_cast<int>(u);
        return true;
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // A decimal number out of int range sets an error code and returns false, so the caller's
    // fallback applies; "+" alone leaves empty text and also fails.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() && !text.empty();
}

std::string widthKey(int slot) {
    // Slots count from 0, keys from 1: slot 0 is "ColumnW1", slot 17 is "ColumnW18".
    return "ColumnW" + std::to_string(slot + 1);
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

std::string MemoryProfile::slot(std::string_view section, std::string_view key) {
    // "Window02"/"Left" and "window02"/"LEFT" map to the same entry; the newline between the parts
    // keeps ("ab", "c") apart from ("a", "bc").
    return folded(section) + '\n' + folded(key);
}

int MemoryProfile::readInt(std::string_view section, std::string_view key, int fallback) const {
    auto it = values_.find(slot(section, key));
    int value = 0;
    // A missing key and text that does not parse both give the fallback: a stored "abc" reads as
    // the fallback, never as 0.
    if (it == values_.end() || !parseProfileInt(it->second, value))
        return fallback;
    return value;
}

std::string MemoryProfile::readString(std::string_view section, std::string_view key,
                                      std::string_view fallback) const {
    auto it = values_.find(slot(section, key));
    return it == values_.end() ? std::string(fallback) : it->second;
}

void MemoryProfile::writeInt(std::string_view section, std::string_view key, int value) {
    // Stored as decimal text, so a later readInt parses it back unchanged.
    values_[slot(section, key)] = std::to_string(value);
}

void MemoryProfile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    values_[slot(section, key)] = std::string(value);
}

bool MemoryProfile::contains(std::string_view section, std::string_view key) const {
    return values_.count(slot(section, key)) != 0;
}

int treeWidthFromSetting(int stored) {
    // 9 gives 100, 10 stays 10, and any negative number gives 100.
    return stored < kNarrowTree ? kDefaultTreeWidth : stored;
}

int usableSlots(int columnLimit) {
    // 20 gives 18, -3 gives 0, 12 stays 12.
    return std::clamp(columnLimit, 0, kWidthSlots);
}

bool listQualifies(bool detailsView, int columns, int columnLimit) {
    // With 4 columns and a limit of 16 it qualifies; 2 columns, or any view other than details,
    // never does.
    return detailsView && columns >= 3 && columns <= columnLimit;
}

BrowserSettings readAtCreation(const ProfileStore& p) {
    BrowserSettings s;
    s.left = p.readInt(kWindowSection, "Left", 50);
    s.top = p.readInt(kWindowSection, "Top", 50);
    s.width = p.readInt(kWindowSection, "Width", 500);
    s.height = p.readInt(kWindowSection, "Height", 400);
    s.treeShown = p.readInt(kWindowSection, "TreeViewSW", 1) != 0;
    s.treeWidth = treeWidthFromSetting(p.readInt(kWindowSection, "TreeViewWidth", kDefaultTreeWidth));
    s.homePath = p.readString(kWindowSection, "HomePath", kDefaultRootValue);
    s.crntPath = p.readString(kWindowSection, "CrntPATH", kDefaultRootValue);
    s.crntPathIndex = p.readInt(kWindowSection, "CrntPATHIndex", 0);
    s.viewStyle = p.readInt(kListSection, "ViewStyleNum", 0);
    s.columnLimit = p.readInt(kListSection, "ColumnNum", kDefaultColumnLimit);
    // Done before the slot count is derived, so a stored 0 reads 16 widths.
    if (s.columnLimit == 0)
        s.columnLimit = kDefaultColumnLimit;
    // A limit of 16 reads 16 slots; 18 or more reads 17, leaving slot index 17 at 80; a negative
    // limit reads none.
    const int readable = std::min(usableSlots(s.columnLimit), kWidthSlots - 1);
    for (int i = 0; i < readable; ++i)
        s.widths[static_cast<std::size_t>(i)] = p.readInt(kListSection, widthKey(i), kDefaultColumnWidth);
    return s;
}

void rereadAtShow(const ProfileStore& p, BrowserSettings& s) {
    s.left = p.readInt(kWindowSection, "Left", 50);
    s.top = p.readInt(kWindowSection, "Top", 50);
    s.width = p.readInt(kWindowSection, "Width", 500);
    s.height = p.readInt(kWindowSection, "Height", 400);
    s.homePath = p.readString(kWindowSection, "HomePath", kDefaultRootValue);
    s.crntPathIndex = p.readInt(kWindowSection, "CrntPATHIndex", 0);
    s.viewStyle = p.readInt(kListSection, "ViewStyleNum", 0);
    s.columnLimit = p.readInt(kListSection, "ColumnNum", kDefaultColumnLimit);
}

void writeAtHide(ProfileStore& p, const BrowserSettings& s) {
    p.writeInt(kWindowSection, "Left", s.left);
    p.writeInt(kWindowSection, "Top", s.top);
    p.writeInt(kWindowSection, "Width", s.width);
    p.writeInt(kWindowSection, "Height", s.height);
    p.writeInt(kWindowSection, "TreeViewSW", s.treeShown ? 1 : 0);
    p.writeInt(kWindowSection, "TreeViewWidth", s.treeWidth);
    p.writeString(kWindowSection, "HomePath", s.homePath);
    p.writeString(kWindowSection, "CrntPATH", s.crntPath);
    p.writeInt(kWindowSection, "CrntPATHIndex", s.crntPathIndex);
    p.writeInt(kListSection, "ViewStyleNum", s.viewStyle);
    p.writeInt(kListSection, "ColumnNum", s.columnLimit);
    // A limit of 18 writes ColumnW1 to ColumnW18; a negative limit writes no widths.
    const int n = usableSlots(s.columnLimit);
    for (int i = 0; i < n; ++i)
        p.writeInt(kListSection, widthKey(i), s.widths[static_cast<std::size_t>(i)]);
}

PickedEntry pickedEntry(std::string_view path) {
    return {std::string(paths::lastComponent(path)), std::string(path), paths::parentField(path)};
}

bool upEnabled(std::string_view currentPath, std::string_view rootValue) {
    return currentPath != rootValue;
}

bool upEnabledAfterClickAtRoot(std::string_view currentPath, std::string_view displayName,
                               std::string_view rootValue) {
    // With root value "/home/u" and current path "/home/u" the result is false, and likewise when
    // the display name equals the root value.
    return rootValue != currentPath && rootValue != displayName;
}

std::vector<std::string> reopenChain(std::string_view path, std::string_view rootValue,
                                     std::string_view rootFolder, const FolderLister& list) {
    std::vector<std::string> chain;
    // A path equal to the root value in any letter case, shorter than it, or with a different
    // prefix gives an empty chain.
    if (equalsIgnoringCase(path, rootValue) || path.size() < rootValue.size() ||
        !equalsIgnoringCase(path.substr(0, rootValue.size()), rootValue))
        return chain;
    std::string current(rootFolder);
    std::string_view rest = path.substr(rootValue.size());
    // For root value "/home/u", root folder "/home/u" and path "/home/u/Docs/a", rest is
    // "/Docs/a": the empty name before the first separator is skipped, then "Docs" and "a" give
    // two folders in the chain.
    while (!rest.empty()) {
        const std::size_t cut = rest.find(paths::kSeparator);
        const std::string_view name = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (name.empty())
            continue;
        // The lister runs once per level, so each step reflects what the folder holds at that
        // moment.
        const std::vector<std::string> children = list(current);
        // On a case-sensitive file system two folders may differ only in case: the exact one wins.
        auto hit = std::find(children.begin(), children.end(), name);
        if (hit == children.end())
            hit = std::find_if(children.begin(), children.end(),
                               [&](const std::string& c) { return equalsIgnoringCase(c, name); });
        if (hit == children.end())
            break;
        // The match found, not the typed name, goes into the path, so the chain follows the
        // folder's real letter case.
        current = paths::withTrailingSeparator(current) + *hit;
        chain.push_back(current);
    }
    return chain;
}

} // namespace darvick::browser
