// Any text made into a sheet name: the result holds none of the characters a spreadsheet refuses or XML
// cannot hold, fits the tab (31 UTF-16 units, the cut marked with "…"), is valid UTF-8, keeps a name that
// needed no change, and its numbered fallback is never blank.

#include "fuzz_check.h"
#include "transfer/sheet_layout.h"
#include "transfer/utf8_text.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

using namespace darvick::transfer;

namespace {

bool refusedFree(std::string_view name) {
    return name.find_first_of("[]:*?/\\'") == std::string_view::npos;
}

// No character an XML 1.0 document cannot hold (the workbook names its sheets in XML).
bool xmlFree(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t cp = nextCodePoint(name, pos);
        if ((cp < 0x20 && cp != U'\t' && cp != U'\n' && cp != U'\r') || cp == 0xFFFE || cp == 0xFFFF)
            return false;
    }
    return true;
}

// UTF-16 units of the characters a clean name keeps (all but ":" and "'").
std::size_t keptUnits(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = nextCodePoint(text, pos);
        if (cp != U':' && cp != U'\'')
            units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 2000000);
    std::string text = in.ConsumeRemainingBytesAsString();

    std::string name = cleanSheetName(text);
    FUZZ_CHECK(refusedFree(name));
    FUZZ_CHECK(xmlFree(name));
    FUZZ_CHECK(isValidUtf8(name));
    FUZZ_CHECK(sheetNameLength(name) <= kSheetNameMax);
    FUZZ_CHECK(name.empty() == (text.find_first_not_of(":'") == std::string::npos));
    if (isValidUtf8(text) && refusedFree(text) && xmlFree(text) && sheetNameLength(text) <= kSheetNameMax)
        FUZZ_CHECK(name == text);
    if (keptUnits(text) > kSheetNameMax)
        FUZZ_CHECK(name.ends_with("…"));
    FUZZ_CHECK(cleanSheetName(name) == name); // a clean name stays as it is

    std::string fallback = fallbackSheetName(name, n);
    FUZZ_CHECK(refusedFree(fallback));
    FUZZ_CHECK(isValidUtf8(fallback));
    FUZZ_CHECK(sheetNameLength(fallback) <= kSheetNameMax);
    FUZZ_CHECK(fallback.find_first_not_of(' ') != std::string::npos);
    FUZZ_CHECK(fallback.ends_with("_" + std::to_string(n)));
    return 0;
}
