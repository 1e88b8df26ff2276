/*
 * Maps an output file name to a back-end kind by its extension, from one table that also gives the
 * list used in messages, so the order of kFileKinds decides both.
 */
#include "transfer/backend_kind.h"

#include <iterator>

namespace darvick::transfer {

namespace {

struct FileKind {
    std::string_view extension;
    BackendKind kind;
};

constexpr FileKind kFileKinds[] = {
    {".xlsx", BackendKind::Excel},
    {".ods", BackendKind::Calc},
    {".html", BackendKind::Html},
    {".htm", BackendKind::Html},
};

// Only ASCII A to Z in s are folded; suffixes must already be lower case to match.
bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<BackendKind> backendKindForPath(std::string_view path) {
    for (const FileKind& k : kFileKinds)
        if (endsWithNoCase(path, k.extension))
            return k.kind;
    return std::nullopt;
}

std::string knownOutputExtensions() {
    std::string text;
    const std::size_t n = std::size(kFileKinds);
    for (std::size_t i = 0; i < n; ++i) {
        // The last gap is " or ": the four entries give ".xlsx, .ods, .html or .htm".
        if (i > 0)
            text += i + 1 == n ? " or " : ", ";
        text += kFileKinds[i].extension;
    }
    return text;
}

} // namespace darvick::transfer
