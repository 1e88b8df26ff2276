/*
 * Pure text operations on '/'-separated paths that never touch the disk. Results of type
 * string_view point into the argument, so they live only as long as the caller's text. Components
 * are compared as whole names between separators, and runs of separators are treated as one where
 * the functions trim or split.
 */
#include "platform/path_rules.h"

namespace darvick::paths {

std::vector<std::string_view> splitLevels(std::string_view path) {
    std::vector<std::string_view> levels;
    size_t i = 0;
    // A leading separator becomes its own "/" level, so an absolute path's first level is the
    // root.
    if (!path.empty() && path.front() == kSeparator) {
        levels.push_back(kSeparatorText);
        i = 1;
    }
    while (i < path.size()) {
        size_t next = path.find(kSeparator, i);
        if (next == std::string_view::npos)
            next = path.size();
        // Skips the empty piece between doubled separators or after a trailing one: "a//b/" gives
        // "a", "b".
        if (next > i)
            levels.push_back(path.substr(i, next - i));
        i = next + 1;
    }
    return levels;
}

std::string_view folderPart(std::string_view path) {
    size_t pos = path.rfind(kSeparator);
    // "/home/a/x.txt" gives "/home/a/"; "x.txt" gives "".
    return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

std::string_view lastComponent(std::string_view path) {
    // "/home/a/" trims to "/home/a" and gives "a". A path of separators only trims to "/" and
    // gives "".
    while (path.size() > 1 && path.back() == kSeparator)
        path.remove_suffix(1);
    if (path == kSeparatorText)
        return {};
    size_t pos = path.rfind(kSeparator);
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string withoutTrailingSeparator(std::string_view path) {
    while (path.size() > 1 && path.back() == kSeparator)
        path.remove_suffix(1);
    return std::string(path);
}

std::string collapseSeparators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != kSeparator || out.empty() || out.back() != kSeparator)
            out.push_back(c);
    return out;
}

std::string withTrailingSeparator(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != kSeparator)
        out.push_back(kSeparator);
    return out;
}

bool isRoot(std::string_view path) {
    // Any run of separators only, such as "///", counts as the root; "" does not.
    return !path.empty() && path.find_first_not_of(kSeparator) == std::string_view::npos;
}

std::string parentField(std::string_view path) {
    std::string trimmed = withoutTrailingSeparator(path);
    if (isRoot(trimmed))
        return std::string(kSeparatorText);
    std::string_view folder = folderPart(trimmed);
    // A relative name with no separator, such as "x.txt", has no folder to report.
    if (folder.empty())
        return {};
    return withoutTrailingSeparator(folder);
}

std::string_view parentName(std::string_view path) {
    std::string_view trimmed = path;
    // "/home/a/x.txt" gives "a" and "/home" gives "/". A path with no separator, or the root
    // itself, gives "".
    while (trimmed.size() > 1 && trimmed.back() == kSeparator)
        trimmed.remove_suffix(1);
    if (isRoot(trimmed))
        return {};
    std::string_view folder = folderPart(trimmed);
    while (folder.size() > 1 && folder.back() == kSeparator)
        folder.remove_suffix(1);
    if (folder.empty())
        return {};
    if (isRoot(folder))
        return kSeparatorText;
    return lastComponent(folder);
}

bool isInside(std::string_view path, std::string_view folder) {
    std::string f = withoutTrailingSeparator(folder);
    std::string p = withoutTrailingSeparator(path);
    // The root holds every absolute path, so only the leading separator is checked.
    if (isRoot(f))
        return !p.empty() && p.front() == kSeparator;
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0)
        return false;
    // The character after the match must be a separator: "/home/ab" is not inside "/home/a".
    return p.size() == f.size() || p[f.size()] == kSeparator;
}

// "/home/a" gives ("/", 1), ("home", 5) and ("a", 7); path.substr(0, keyEnd) yields the keys "/",
// "/home" and "/home/a".
void splitLevelsWithKeys(std::string_view path, std::vector<PathLevel>& out) {
    out.clear();
    size_t i = 0;
    if (!path.empty() && path.front() == kSeparator) {
        out.push_back({kSeparatorText, 1});
        i = 1;
    }
    while (i < path.size()) {
        size_t next = path.find(kSeparator, i);
        if (next == std::string_view::npos)
            next = path.size();
        if (next > i)
            out.push_back({path.substr(i, next - i), next});
        i = next + 1;
    }
}

std::string linkBase(int locNum, std::string_view parentFieldText) {
    const std::string field = collapseSeparators(parentFieldText);
    // "/home/a/" trims to "/home/a" and gives "/home/". A field with no separator, such as "a", is
    // returned as it is.
    if (locNum == 2) {
        std::string trimmed = withoutTrailingSeparator(field);
        std::string_view folder = folderPart(trimmed);
        return folder.empty() ? trimmed : std::string(folder);
    }
    return withTrailingSeparator(field);
}

std::string pathFrom(std::string_view folder, std::string_view path) {
    if (folder.empty() || (!path.empty() && path.front() == kSeparator))
        return std::string(path);
    // Each "./" is dropped along with any separators after it: ".//./x" becomes "x", and "." or ""
    // names folder itself.
    while (path.starts_with("./")) {
        path.remove_prefix(2);
        while (!path.empty() && path.front() == kSeparator)
            path.remove_prefix(1);
    }
    if (path == ".")
        path = {};
    std::string out = withTrailingSeparator(folder);
    out += path;
    if (path.empty())
        return withoutTrailingSeparator(out);
    return out;
}

void appendRelativeLink(std::string& out, std::string_view path, std::string_view base) {
    // base may match anywhere in path, not only at its start. "/home/a/b/x" with base "/home/a/"
    // gives "./b/x".
    size_t at = base.empty() ? std::string_view::npos : path.find(base);
    if (at == std::string_view::npos) {
        out += path;
        return;
    }
    out += path.substr(0, at);
    out += kRelativeLinkPrefix;
    out += path.substr(at + base.size());
}

} // namespace darvick::paths
