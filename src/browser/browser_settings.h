#pragma once
// What the folder browser remembers between runs (sections "Window02" and "sListView" of the settings
// file) and the rules that go with it: defaults, the narrow-tree rule, the column limit and the table
// of remembered column widths. Plain C++ so that the rules are checked without a window.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::browser {

// The settings file as the browser sees it: integers and strings by section and key. Booleans are
// integers written as 1 or 0 and read as true for any non-zero value.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    virtual int readInt(std::string_view section, std::string_view key, int fallback) const = 0;
    virtual std::string readString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const = 0;
    virtual void writeInt(std::string_view section, std::string_view key, int value) = 0;
    virtual void writeString(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// A settings store held in memory, section and key names compared without letter case. Integers are
// kept as their decimal text and read back leniently, as the settings file does.
class MemoryProfile : public ProfileStore {
public:
    int readInt(std::string_view section, std::string_view key, int fallback) const override;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const override;
    void writeInt(std::string_view section, std::string_view key, int value) override;
    void writeString(std::string_view section, std::string_view key, std::string_view value) override;

    bool contains(std::string_view section, std::string_view key) const;

private:
    static std::string slot(std::string_view section, std::string_view key);
    std::map<std::string, std::string> values_;
};

inline constexpr std::string_view kWindowSection = "Window02";
inline constexpr std::string_view kListSection = "sListView";

inline constexpr int kWidthSlots = 18;
inline constexpr int kDefaultColumnLimit = 16;
inline constexpr int kDefaultColumnWidth = 80;
inline constexpr int kDefaultTreeWidth = 100;
// Trees narrower than this are taken for collapsed ones and get the default width back.
inline constexpr int kNarrowTree = 10;
inline constexpr std::string_view kDefaultRootValue = "[rfMyComputer]";

struct BrowserSettings {
    int left = 50;
    int top = 50;
    int width = 500;
    int height = 400;
    bool treeShown = true;
    int treeWidth = kDefaultTreeWidth;
    std::string homePath{kDefaultRootValue};
    std::string crntPath{kDefaultRootValue};
    int crntPathIndex = 0;
    int viewStyle = 0; // 0 large icons, 1 small icons, 2 list, 3 details; other numbers: details
    int columnLimit = kDefaultColumnLimit;
    std::array<int, kWidthSlots> widths = filledWidths();

    static std::array<int, kWidthSlots> filledWidths() {
        std::array<int, kWidthSlots> w{};
        w.fill(kDefaultColumnWidth);
        return w;
    }
};

// Everything both sections hold, as read when the window is made: a tree narrower than 10 gets 100, a
// column limit of 0 becomes 16, and the width slots are read up to the column limit but never past the
// 17th key (the last slot keeps its default).
BrowserSettings readAtCreation(const ProfileStore& profile);

// What a later show of the same window reads again: placement, the home folder, the sibling index,
// the view style and the column limit (taken as stored, without the rule for 0).
void rereadAtShow(const ProfileStore& profile, BrowserSettings& s);

// Both sections as written at every hide; the widths saved are as many as the column limit, confined to
// the table's 18 slots.
void writeAtHide(ProfileStore& profile, const BrowserSettings& s);

int treeWidthFromSetting(int stored);

// How many slots the apply, remember and save steps use for a column limit.
int usableSlots(int columnLimit);

// A list gets and gives widths only in details view with 3 to `columnLimit` columns.
bool listQualifies(bool detailsView, int columns, int columnLimit);

// ---- Pushing a picked entry into the main window ----

struct PickedEntry {
    std::string name;   // last component ("" for the root itself)
    std::string path;   // the full path
    std::string parent; // the containing folder without a trailing separator; "/" stands for itself
};
PickedEntry pickedEntry(std::string_view path);

// ---- The up button ----

// After every change of the current folder: enabled exactly when its path differs from the root value.
bool upEnabled(std::string_view currentPath, std::string_view rootValue);
// A click while the current folder is the root: it stays enabled only when the root value is neither
// the folder's path nor its display name (a keyword root such as "rfDeskTop").
bool upEnabledAfterClickAtRoot(std::string_view currentPath, std::string_view displayName,
                               std::string_view rootValue);

// ---- Reopening the last folder ----

// Lists the names of the sub-folders shown under a folder, in the tree's order.
using FolderLister = std::function<std::vector<std::string>(const std::string& folder)>;

// The folders to select, in order, to walk from the tree's root down to `path`. `rootValue` is the root
// as the user gave it, `rootFolder` the folder it stands for. Nothing when the path is the root value
// itself or does not begin with it (a keyword root therefore never reopens). Each name is looked up
// among the sub-folders of the folder reached so far, ignoring letter case but preferring an exact
// match; the walk stops at the first name not found.
std::vector<std::string> reopenChain(std::string_view path, std::string_view rootValue,
                                     std::string_view rootFolder, const FolderLister& list);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace darvick::browser
