#include "platform/output_file.h"

#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;

TEST(OutputFile, ReplacesOnlyOnCommit) {
    TempTree t;
    std::string target = t.file("out.txt", "old");
    {
        OutputFile out;
        ASSERT_TRUE(out.open(target));
        out.write("new");
        EXPECT_EQ(readFile(target), "old");
        // Dropped without commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.root()), {}), 1);
    OutputFile out;
    ASSERT_TRUE(out.open(target));
    out.write("new");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), "new");
}

TEST(OutputFile, FullDiskIsAnErrorNotASuccess) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    OutputFile out;
    ASSERT_TRUE(out.open("/dev/full"));
    out.write(std::string(3 << 20, 'x'));
    EXPECT_FALSE(out.commit());
    EXPECT_NE(out.error().find("No space"), std::string::npos) << out.error();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(OutputFile, MissingFolderIsReported) {
    TempTree t;
    OutputFile out;
    EXPECT_FALSE(out.open(t.path("no/such/folder/x.txt")));
    EXPECT_FALSE(out.error().empty());
}

TEST(OutputFile, WritesThroughALinkToItsTarget) {
    TempTree t;
    std::string real = t.file("real.txt", "old");
    std::filesystem::create_symlink(real, t.path("link.txt"));
    OutputFile out;
    ASSERT_TRUE(out.open(t.path("link.txt")));
    out.write("new");
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("link.txt")));
    EXPECT_EQ(readFile(real), "new");
}
