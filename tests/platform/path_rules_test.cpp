/*
 * Checks the string functions of darvick::paths: splitting a path into levels, taking its folder
 * part, last name and parent, naming a relative path from a folder, and testing whether one path
 * lies inside another. Each case pairs a path with the exact text every function must return, with
 * the root "/", trailing separators and paths without any separator as the edge cases.
 */
#include "platform/path_rules.h"

#include <gtest/gtest.h>

using namespace darvick::paths;

TEST(PathRules, SplitLevels) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(splitLevels("/home/a/x.txt"), (V{"/", "home", "a", "x.txt"}));
    EXPECT_EQ(splitLevels("/"), (V{"/"}));
    // Empty levels from doubled or trailing separators are dropped, while a leading "/" stays as
    // its own first level.
    EXPECT_EQ(splitLevels("/home//a/"), (V{"/", "home", "a"}));
    EXPECT_EQ(splitLevels("rel/x"), (V{"rel", "x"}));
}

TEST(PathRules, FieldsOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* last;
        const char* parent;
        const char* parentName;
    };
    const Case cases[] = {
        {"/home/a/x.txt", "/home/a/", "x.txt", "/home/a", "a"},
        {"/home/a", "/home/", "a", "/home", "home"},
        {"/home", "/", "home", "/", "/"},
        {"/", "/", "", "/", ""},
        {"/home/a/", "/home/a/", "a", "/home", "home"},
        {"x.txt", "", "x.txt", "", ""},
    };
    // A trailing separator is ignored for the last name and parent, but folderPart keeps
    // everything up to it, so "/home/a/" gives folder "/home/a/" and last name "a".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderPart(c.path), c.folder);
        EXPECT_EQ(lastComponent(c.path), c.last);
        EXPECT_EQ(parentField(c.path), c.parent);
        EXPECT_EQ(parentName(c.path), c.parentName);
    }
}

TEST(PathRules, PathNamedFromAFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/abs/x", "/abs/x"}, {"r/x", "/w/r/x"}, {"./r/x", "/w/r/x"}, {".//./r", "/w/r"},
        {".", "/w"},          {"", "/w"},        {"../r", "/w/../r"},
    };
    for (const auto& [path, named] : cases) {
        SCOPED_TRACE(path);
        // Leading "." levels are removed but ".." is kept as text, and "/w" and "/w/" both give a
        // single separator before the rest.
        EXPECT_EQ(pathFrom("/w", path), named);
        EXPECT_EQ(pathFrom("/w/", path), named);
        EXPECT_EQ(pathFrom("", path), path) << "no folder: the path as it is";
    }
}

TEST(PathRules, Inside) {
    EXPECT_TRUE(isInside("/a/b/c", "/a/b"));
    EXPECT_TRUE(isInside("/a/b", "/a/b/"));
    // A shared prefix is not enough: "/a/bc" is not inside "/a/b", because the match has to end at
    // a separator.
    EXPECT_FALSE(isInside("/a/bc", "/a/b"));
    EXPECT_TRUE(isInside("/x", "/"));
    EXPECT_EQ(withTrailingSeparator("/a"), "/a/");
    EXPECT_EQ(withTrailingSeparator("/"), "/");
}
