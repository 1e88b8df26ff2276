/*
 * Reads and writes the line lists kept beside the settings. parseListText turns UTF-16 text into
 * UTF-8 and parses that again; otherwise it drops a UTF-8 mark and splits on any line end.
 * readListFile adds whole-file reading, and writeListFile an all-or-nothing write.
 */
#include "settings/list_file.h"

#include "platform/output_file.h"
#include "platform/utf8.h"
#include "settings/read_file.h"

namespace darvick {
namespace {

// A list saved by an editor as UTF-16 (with its byte-order mark) would otherwise turn into entries full
// of zero bytes; it is read as the text it holds. A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unit = [&](size_t i) {
        auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        // For the bytes 0x41 0x00, little-endian gives U+0041 and big-endian gives U+4100.
        return static_cast<char32_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    };
    std::string out;
    out.reserve(bytes.size());
    // An odd trailing byte is dropped. A high surrogate followed by a low one combines: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

std::vector<std::string> parseListText(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        // FE first means the FE FF order, big-endian; the recursive call handles the decoded
        // text's line ends.
        const std::string decoded = utf16ToUtf8(text.substr(2), text[0] == '\xFE');
        return parseListText(decoded);
    }
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            // Text without a final line end still yields its last line, and a trailing line end
            // adds no empty entry.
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
    if (!regularOrMissing(path) || !out.open(path))
        return false;
    out.write("\xEF\xBB\xBF");
    for (const auto& e : entries) {
        out.write(e);
        out.write("\r\n");
    }
    return out.commit();
}

} // namespace darvick
