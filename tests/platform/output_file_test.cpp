/*
 * Exercises OutputFile, whose open, write and commit sequence must leave the target as it was
 * until commit succeeds. The tests check that a writer dropped without commit changes nothing,
 * that a failed write is reported by commit with a message in error(), and that a committed file
 * keeps its mode, owner, hard links and symbolic link. The save helper runs the whole sequence and
 * returns the error text, empty on success, so tables of cases and an unprivileged child can each
 * report one string.
 */
#include "platform/output_file.h"

#include "support/temp_tree.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // The written text is held back: until commit the target must still read as before, not as
        // a partly written file.
        EXPECT_EQ(readFile(target), "old");
        // Dropped without commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(readFile(target), "old");
    // A count of 1 means only out.txt is in the folder, so whatever the writer made for the
    // uncommitted data has been removed again.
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
    // Every write to /dev/full fails for lack of space; only commit's result is checked, so a
    // failed write has to be remembered and reported there.
    ASSERT_TRUE(out.open("/dev/full"));
    out.write(std::string(3 << 20, 'x'));
    EXPECT_FALSE(out.commit());
    EXPECT_NE(out.error().find("No space"), std::string::npos) << out.error();
    // Committing to a device must not put a regular file in its place: /dev/full is still a
    // character device afterwards.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(OutputFile, MissingFolderIsReported) {
    TempTree t;
    OutputFile out;
    // A missing folder is caught at open rather than at commit, and error() then holds a message.
    EXPECT_FALSE(out.open(t.path("no/such/folder/x.txt")));
    EXPECT_FALSE(out.error().empty());
}

TEST(OutputFile, WritesThroughALinkToItsTarget) {
    TempTree t;
    std::string real = t.file("real.txt", "old");
    // The commit must reach the file the link points to and leave link.txt a link, not a regular
    // file swapped in for it.
    std::filesystem::create_symlink(real, t.path("link.txt"));
    OutputFile out;
    ASSERT_TRUE(out.open(t.path("link.txt")));
    out.write("new");
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("link.txt")));
    EXPECT_EQ(readFile(real), "new");
}

namespace {

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// Returns the error of whichever step failed; an empty string means open, write and commit all
// succeeded.
std::string save(const std::string& target, const std::string& text) {
    OutputFile out;
    if (!out.open(target))
        return out.error();
    out.write(text);
    return out.commit() ? std::string() : out.error();
}

} // namespace

TEST(OutputFile, ReplacedFileKeepsModeOwnerAndLinks) {
    struct Case {
        const char* name;
        mode_t mode;
        bool secondLink;
        bool otherOwner; // root only: a file of another user
    };
    const Case cases[] = {
        {"private", 0640, false, false},
        {"linked", 0640, true, false},
        {"odd mode", 0604, true, false},
        {"someone else's", 0664, false, true},
        {"someone else's, linked", 0600, true, true},
    };
    for (const auto& c : cases) {
        // Giving a file to another user needs root, so those cases are skipped for any other user.
        if (c.otherOwner && geteuid() != 0)
            continue;
        TempTree t;
        std::string target = t.file("list.txt", "old");
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(target.c_str(), 1234, 4321), 0);
        }
        if (c.secondLink) {
            ASSERT_EQ(link(target.c_str(), t.path("other name.txt").c_str()), 0);
        }
        EXPECT_EQ(save(target, "new"), "") << c.name;
        struct stat st = statOf(target);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        // A count of 2 means the target is still the same inode as "other name.txt"; a new file
        // renamed over the target would have a count of 1 and leave the other name with the old
        // text.
        EXPECT_EQ(st.st_nlink, c.secondLink ? 2u : 1u) << c.name;
        EXPECT_EQ(readFile(target), "new") << c.name;
        if (c.secondLink) {
            EXPECT_EQ(readFile(t.path("other name.txt")), "new") << c.name;
        }
        if (c.otherOwner) {
            EXPECT_EQ(st.st_uid, 1234u) << c.name;
            EXPECT_EQ(st.st_gid, 4321u) << c.name;
        }
        // Nothing is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.root()), {}), c.secondLink ? 2 : 1)
            << c.name;
    }
}

TEST(OutputFile, FileInAFolderTheUserMayNotWriteIsSaved) {
    TempTree t;
    std::string folder = t.folder("locked");
    std::string target = t.file("locked/list.txt", "old content, longer than the new");
    std::string missing = t.path("locked/new.txt");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // With the folder at 0555 no entry in it can be created or renamed, so the existing file has
    // to be rewritten in place; its old content is longer than "new", so reading back exactly
    // "new" also shows it was cut to the new length.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    std::string got = darvick::test::asUnprivilegedChild([&] {
        std::string saved = save(target, "new");
        // A new file there cannot be made: that is still reported.
        std::string refused = save(missing, "x");
        return saved + "|" + (refused.empty() ? "saved" : "refused");
    });
    chmod(folder.c_str(), 0755);
    // The empty part before "|" means the existing file was saved; creating new.txt in the same
    // folder must still fail and be reported.
    EXPECT_EQ(got, "|refused");
    EXPECT_EQ(readFile(target), "new");
    // Rewriting in place keeps the file's own mode of 0644.
    EXPECT_EQ(statOf(target).st_mode & 07777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(missing));
}
