#pragma once
// Every rule about path text lives here, so that a build for another platform changes this file alone.
// Paths are byte strings (UTF-8 where the file system has it); nothing here touches the disk.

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

std::string withTrailingSeparator(std::string_view path);
std::string withoutTrailingSeparator(std::string_view path);

bool isRoot(std::string_view path);

// True when path lies inside folder or is folder itself, comparing whole components.
bool isInside(std::string_view path, std::string_view folder);

} // namespace darvick::paths
