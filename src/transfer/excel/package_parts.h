#pragma once
// The parts of an .xlsx package other than the sheets, one module each: [Content_Types].xml
// (content_types.cpp), _rels/.rels and xl/_rels/workbook.xml.rels (relationships.cpp), docProps/app.xml
// and docProps/core.xml (doc_props.cpp), xl/workbook.xml (workbook_part.cpp), xl/styles.xml
// (styles_part.cpp) and xl/theme/theme1.xml (theme_part.cpp). The sheets stream through sheet_part.h.

#include "transfer/excel/workbook.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace darvick::transfer::excel {

std::string contentTypesPart(std::size_t sheets);
std::string packageRelationshipsPart();
std::string workbookRelationshipsPart(std::size_t sheets);
std::string appPropertiesPart(const std::vector<std::string>& sheetNames);
std::string corePropertiesPart(std::time_t created);

struct SheetEntry {
    std::string name;
    std::optional<Range> filter;
};
std::string workbookPart(const std::vector<SheetEntry>& sheets);

// The cell looks of a book, numbered in the order the cells first use them.
class StyleTable {
public:
    // The cell format index of a CellStyle::key(); 0 for the plain look.
    std::uint32_t index(std::uint32_t key) {
        if (key == lastKey_)
            return lastIndex_;
        lastKey_ = key;
        if (key == kPlainKey)
            return lastIndex_ = 0;
        auto [it, added] = indices_.try_emplace(key, static_cast<std::uint32_t>(keys_.size() + 1));
        if (added)
            keys_.push_back(key);
        return lastIndex_ = it->second;
    }
    const std::vector<std::uint32_t>& keys() const { return keys_; }
    static const std::uint32_t kPlainKey;

private:
    std::unordered_map<std::uint32_t, std::uint32_t> indices_;
    std::vector<std::uint32_t> keys_; // index 1 onwards
    std::uint32_t lastKey_ = UINT32_MAX, lastIndex_ = 0;
};
std::string stylesPart(const StyleTable& styles);

const std::string& themePart();

} // namespace darvick::transfer::excel
