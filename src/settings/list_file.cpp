#include "settings/list_file.h"

#include "platform/output_file.h"
#include "settings/read_file.h"

namespace darvick {

std::vector<std::string> parseListText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, end - pos));
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::optional<std::vector<std::string>> readListFile(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text))
        return std::nullopt;
    return parseListText(text);
}

bool writeListFile(const std::string& path, const std::vector<std::string>& entries) {
    OutputFile out;
    if (!out.open(path))
        return false;
    out.write("\xEF\xBB\xBF");
    for (const auto& e : entries) {
        out.write(e);
        out.write("\r\n");
    }
    return out.commit();
}

} // namespace darvick
