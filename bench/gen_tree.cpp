// Makes a deterministic synthetic tree for the benchmarks: folders nested to depth 8, 10 to 40 entries a
// folder, Japanese names and blanks among them, and file names that start with a sibling folder's name
// followed by a blank (so that per-folder order differs from a sort of whole paths).
//
//   gen_tree DIR [ENTRIES]      (default 200000 entries)

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds the tree breadth first from one fixed-seed generator, so the same ENTRIES count gives the
// same names, folders and file sizes on every run. A queue holds the folders still to fill, each
// with its depth. Each entry drawn for a folder is either a subfolder, which is created and queued
// one level deeper, or a file, which is created with optional filler. Generation stops as soon as
// the count reaches the target, even partway through a folder, and any folders still queued stay
// empty.
struct Rng {
    std::uint64_t s;
    // The state only ever moves by the fixed step; the xor-shifts and multiplies mix that state
    // into the returned value.
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must be positive; the result runs from 0 to n-1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

const char* kWords[] = {"報告書",  "議事録", "見積書",   "写真",      "資料",    "Project", "data", "backup",
                        "Invoice", "売上",   "契約書",   "图片",      "Final",   "draft",   "経理", "総務部",
                        "readme",  "report", "2023年度", "第3四半期", "archive", "テスト",  "顧客", "memo"};
const char* kExt[] = {".txt", ".xlsx", ".docx", ".pdf", ".jpg", ".csv", ".png", ""};

std::string word(Rng& r) {
    return kWords[r.below(sizeof kWords / sizeof *kWords)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_tree DIR [ENTRIES]\n");
        return 2;
    }
    std::string root = argv[1];
    // atol gives 0 for text that is not a number, and then the loop never runs and "0 entries" is
    // printed.
    long target = argc > 2 ? std::atol(argv[2]) : 200000;
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(root.c_str());
        return 1;
    }
    Rng rng{20261215};
    struct Folder {
        std::string path;
        int depth;
    };
    std::deque<Folder> queue{{root, 0}};
    long made = 0;
    while (!queue.empty() && made < target) {
        Folder f = queue.front();
        queue.pop_front();
        // below(31) gives 0 to 30, so a folder gets 10 to 40 entries.
        int n = 10 + rng.below(31);
        std::vector<std::string> subfolders;
        for (int i = 0; i < n && made < target; ++i) {
            // About one entry in five becomes a folder, and none do at depth 8, so depth 8 is the
            // deepest level.
            bool folder = f.depth < 8 && rng.below(100) < 20;
            std::string name = word(rng);
            if (rng.below(3) == 0)
                name += " " + word(rng);
            // The index keeps names distinct within a folder, e.g. "data" as entry 3 becomes
            // "data_3".
            name += "_" + std::to_string(i);
            if (folder) {
                std::string p = f.path + "/" + name;
                if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) {
                    std::perror(p.c_str());
                    return 1;
                }
                subfolders.push_back(name);
                queue.push_back({p, f.depth + 1});
            } else {
                // One file in four borrows the name of a folder made earlier in this folder and
                // loses its own "_i" suffix, e.g. "data_3 memo.pdf" beside the folder "data_3".
                if (!subfolders.empty() && rng.below(4) == 0)
                    name = subfolders[static_cast<size_t>(rng.below(static_cast<int>(subfolders.size())))] +
                           " " + word(rng);
                name += kExt[rng.below(sizeof kExt / sizeof *kExt)];
                std::string p = f.path + "/" + name;
                // Without O_TRUNC, a file left from an earlier run keeps its old length if that
                // was longer.
                int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0) {
                    std::perror(p.c_str());
                    return 1;
                }
                // Three files in four stay empty; the rest get 0 to 4999 bytes.
                int bytes = rng.below(4) == 0 ? rng.below(5000) : 0;
                if (bytes > 0) {
                    std::string content(static_cast<size_t>(bytes), 'x');
                    if (write(fd, content.data(), content.size()) < 0)
                        std::perror(p.c_str());
                }
                close(fd);
            }
            // Folders and files both count toward the target.
            ++made;
        }
    }
    std::printf("%ld entries in %s\n", made, root.c_str());
    return 0;
}
