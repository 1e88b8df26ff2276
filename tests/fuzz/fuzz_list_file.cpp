// A list file of any bytes: every entry is one line without line-end characters, and the file the
// program writes from those entries (mark, then each entry and CR LF) reads back as the same entries.

#include "fuzz_check.h"
#include "settings/list_file.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries = darvick::parseListText(text);

    std::size_t bytes = 0;
    for (const auto& e : entries) {
        FUZZ_CHECK(e.find_first_of("\r\n") == std::string::npos);
        bytes += e.size();
    }
    // Nothing is made up: UTF-8 text gives at most its own bytes, UTF-16 text (after its mark) at most
    // three UTF-8 bytes for every two of its own.
    const bool utf16 = text.size() >= 2 &&
                       ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
    FUZZ_CHECK(utf16 ? bytes <= text.size() / 2 * 3 : bytes <= text.size());

    std::string written = "\xEF\xBB\xBF";
    for (const auto& e : entries)
        written += e + "\r\n";
    FUZZ_CHECK(darvick::parseListText(written) == entries);
    return 0;
}
