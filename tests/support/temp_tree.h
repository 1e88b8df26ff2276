#pragma once
// A temporary folder for a test, removed with everything in it when the test ends.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::test {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "darvick-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code ec;
        // Folders a test made unreadable must be opened up again before they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(std::string_view rel = {}) const {
        return rel.empty() ? root_.string() : (root_ / std::string(rel)).string();
    }

    // Creates a file (and its folders) with the given content.
    std::string file(std::string_view rel, std::string_view content = {}) const {
        auto p = root_ / std::string(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string folder(std::string_view rel) const {
        auto p = root_ / std::string(rel);
        std::filesystem::create_directories(p);
        return p.string();
    }

private:
    std::filesystem::path root_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below folder, relative and sorted; folders end with "/", files are followed by "=" and their
// size or their content. Empty when the folder does not exist.
enum class FileShown { Size, Content };
inline std::vector<std::string> treeListing(const std::string& folder, FileShown shown) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string rel = fs::relative(e.path(), folder).string();
        if (e.is_directory())
            out.push_back(rel + "/");
        else
            out.push_back(
                rel + "=" +
                (shown == FileShown::Size ? std::to_string(e.file_size()) : readFile(e.path().string())));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace darvick::test
