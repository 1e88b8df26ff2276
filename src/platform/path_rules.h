#pragma once
// Every rule about path text lives here, so that a build for another platform changes this file alone.
// Paths are byte strings (UTF-8 where the file system has it); nothing here touches the disk.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::paths {

inline constexpr char kSeparator = '/';
inline constexpr std::string_view kSeparatorText = "/";
// Relative links start with this (the link base's own folder).
inline constexpr std::string_view kRelativeLinkPrefix = "./";

// "/home/a/x.txt" -> "/", "home", "a", "x.txt". Empty components (doubled separators, a trailing one)
// are dropped; a relative path has no root level.
std::vector<std::string_view> splitLevels(std::string_view path);

// Up to and including the last separator ("" when there is none).
std::string_view folderPart(std::string_view path);

// What follows the last separator, after a trailing separator is dropped; "" for the root itself.
std::string_view lastComponent(std::string_view path);

// The folder that contains path, without a trailing separator; the root stands for itself ("/").
// "/home/a" -> "/home", "/home" -> "/", "/" -> "/"; "" for a path with no folder part.
std::string parentField(std::string_view path);

// The last component of the folder that directly contains path: "/" for an entry right below the root.
std::string_view parentName(std::string_view path);

// Runs of separators made one: "/home//a/" -> "/home/a/". The system reads both alike, and a list line
// with a doubled separator would not spell its own levels.
std::string collapseSeparators(std::string_view path);

std::string withTrailingSeparator(std::string_view path);
// path as named from folder: path itself when absolute (or with no folder), else folder followed by
// path without its leading "./" parts ("." and "" name folder itself).
std::string pathFrom(std::string_view folder, std::string_view path);
std::string withoutTrailingSeparator(std::string_view path);

bool isRoot(std::string_view path);

// True when path lies inside folder or is folder itself, comparing whole components.
bool isInside(std::string_view path, std::string_view folder);

// One level of a path and where its level key (the path text up to and including the level) ends.
struct PathLevel {
    std::string_view text;
    std::size_t keyEnd;
};

// The levels of splitLevels with their key ends, into out (cleared first; its capacity is reused).
void splitLevelsWithKeys(std::string_view path, std::vector<PathLevel>& out);

// The folder hyperlinks are made relative to, with a trailing separator: the parent-folder field when
// the search starts at the path field (locNum 1), else the parent-folder field's own folder part.
// Separators are collapsed as the walk collapses them in its lines.
std::string linkBase(int locNum, std::string_view parentFieldText);

// path with the first occurrence of base replaced by the relative link prefix; unchanged when base
// does not occur (or is empty).
void appendRelativeLink(std::string& out, std::string_view path, std::string_view base);

} // namespace darvick::paths
