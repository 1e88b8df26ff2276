#include "explore/walk.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <cerrno>
#include <memory>

namespace darvick {

MaskSet::MaskSet(const std::vector<std::string>& masks) {
    for (const auto& m : masks)
        if (auto compiled = Mask::compile(m))
            masks_.push_back(std::move(*compiled));
}

bool MaskSet::selects(std::string_view name, std::string_view parentName) const {
    for (const auto& m : masks_)
        if (m.matches(name) || m.matches(parentName))
            return true;
    return false;
}

bool MaskSet::selectsPath(std::string_view fullPath) const {
    return selects(paths::lastComponent(fullPath), paths::parentName(fullPath));
}

std::vector<std::string> malformedMasks(const SearchConditions& c) {
    std::vector<std::string> out;
    if (c.targetOn)
        out = malformedMasks(c.targetMasks);
    if (c.excludeOn)
        for (auto& m : malformedMasks(c.excludeMasks))
            out.push_back(std::move(m));
    return out;
}

std::string malformedMasksMessage(const std::vector<std::string>& masks) {
    std::string msg = "次のマスクは書式が正しくないため探索できません。\n";
    for (const auto& m : masks)
        msg += "  " + m + "\n";
    msg += "マスクを修正または削除してください。";
    return msg;
}

namespace {

bool isSkippedFolderName(std::string_view name) {
    return name == "." || name == ".." || name == "$RECYCLE.BIN";
}

// The search root's own pattern: "*" and "?" as wildcards with ASCII case folded, like a listing of
// "folder/pattern"; without wildcards the name must be equal.
bool rootPatternMatches(std::string_view pattern, std::string_view name) {
    if (pattern.find_first_of("*?") == std::string_view::npos)
        return pattern == name;
    std::string escaped;
    for (char c : pattern) {
        if (c == '[')
            escaped += "[[]";
        else
            escaped += c;
    }
    auto mask = Mask::compile(escaped);
    return mask && mask->matches(name);
}

class Walker {
public:
    Walker(const SearchConditions& c, WalkObserver& obs, SearchResult& r)
        : c_(c), obs_(obs), r_(r), target_(c.targetMasks), exclude_(c.excludeMasks), condition_(c.condition) {
    }

    void run() {
        const std::string& root = c_.root;
        if (root.empty())
            return;
        int fd = -1;
        std::string pattern;
        if (isFolder(root)) {
            path_ = paths::withTrailingSeparator(root);
            fd = openFolder(root);
        } else {
            path_ = std::string(paths::folderPart(root));
            pattern = root.substr(path_.size());
            if (pattern.empty())
                return;
            fd = openFolder(path_.empty() ? std::string(".") : path_);
        }
        obs_.folderEntered(path_);
        if (fd < 0) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(root, errno);
            return;
        }
        if (auto id = folderId(fd))
            ancestors_.push_back(*id);
        std::string parent(path_.empty() ? std::string_view{} : paths::lastComponent(path_));
        if (path_ == paths::kSeparatorText)
            parent = path_;
        walkFolder(fd, 0, parent, pattern.empty() ? nullptr : &pattern);
        closeFd(fd);
    }

private:
    bool passes(std::string_view name, std::string_view parent) const {
        bool ok = true;
        if (c_.targetOn)
            ok = target_.selects(name, parent);
        if (c_.excludeOn && ok)
            ok = !exclude_.selects(name, parent);
        return ok;
    }

    void add(int dirFd, const char* cname, std::string_view name) {
        r_.paths.append(path_, name);
        if (c_.withAttributes) {
            if (auto a = attributesAt(dirFd, cname))
                r_.attrs.push_back({a->size, a->created, a->modified, a->accessed});
            else
                r_.attrs.push_back(fallbackAttrRecord());
        }
        obs_.lineAdded(r_, r_.paths.size() - 1);
    }

    // Lists the open folder dirFd whose path (with its separator) is path_.
    void walkFolder(int dirFd, size_t depth, const std::string& parentName, const std::string* pattern) {
        if (listings_.size() <= depth)
            listings_.push_back(std::make_unique<DirListing>());
        DirListing& list = *listings_[depth];
        if (!list.read(dirFd)) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(path_, errno);
            return;
        }
        size_t counter = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            std::string_view name = list.name(i);
            if (pattern && !rootPatternMatches(*pattern, name))
                continue;
            EntryKind kind = list.kind(i);
            bool folder = kind == EntryKind::Folder;
            if (kind == EntryKind::Link || kind == EntryKind::Unknown)
                folder = isFolderAt(dirFd, list.cname(i));
            if (folder) {
                if (isSkippedFolderName(name))
                    continue;
                if ((condition_ == SearchCondition::Folders || condition_ == SearchCondition::Both) &&
                    passes(name, parentName))
                    add(dirFd, list.cname(i), name);
                descend(dirFd, depth, list.cname(i), name);
                if (condition_ == SearchCondition::Stopped)
                    return;
            } else if ((condition_ == SearchCondition::Files || condition_ == SearchCondition::Both) &&
                       passes(name, parentName)) {
                add(dirFd, list.cname(i), name);
            }
            if (counter % 10 == 0 && obs_.stopRequested()) {
                condition_ = SearchCondition::Stopped;
                r_.stopped = true;
                return;
            }
            ++counter;
        }
    }

    void descend(int dirFd, size_t depth, const char* cname, std::string_view name) {
        const size_t baseLen = path_.size();
        path_.append(name);
        path_.push_back(paths::kSeparator);
        obs_.folderEntered(path_);
        int fd = openFolderAt(dirFd, cname);
        if (fd < 0) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(std::string_view(path_).substr(0, path_.size() - 1), errno);
        } else {
            auto id = folderId(fd);
            bool loop = false;
            if (id)
                for (const auto& a : ancestors_)
                    if (a == *id)
                        loop = true;
            if (!loop) {
                if (id)
                    ancestors_.push_back(*id);
                std::string parent(name);
                walkFolder(fd, depth + 1, parent, nullptr);
                if (id)
                    ancestors_.pop_back();
            }
            closeFd(fd);
        }
        path_.resize(baseLen);
    }

    const SearchConditions& c_;
    WalkObserver& obs_;
    SearchResult& r_;
    MaskSet target_, exclude_;
    SearchCondition condition_;
    std::string path_;
    std::vector<FolderId> ancestors_;
    std::vector<std::unique_ptr<DirListing>> listings_;
};

} // namespace

bool searchRootUsable(const std::string& root) {
    if (root.empty())
        return false;
    if (exists(root))
        return true;
    std::string_view last = paths::lastComponent(root);
    if (last.find_first_of("*?") == std::string_view::npos)
        return false;
    std::string folder(paths::folderPart(root));
    return isFolder(folder.empty() ? std::string(".") : folder);
}

SearchResult walkTree(const SearchConditions& conditions, WalkObserver& observer) {
    SearchResult result;
    result.withAttributes = conditions.withAttributes;
    if (conditions.condition == SearchCondition::Stopped)
        return result;
    raiseOpenFolderLimit();
    Walker(conditions, observer, result).run();
    return result;
}

} // namespace darvick
