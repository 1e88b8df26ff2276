/*
 * Writes and splits the text form of an attribute record: the size, then the created, modified and
 * accessed date-times, each quoted.
 */
#include "explore/search_result.h"

#include <charconv>

namespace darvick {

void appendAttrRecord(std::string& out, const AttrRecord& rec) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, rec.size);
    out.append(buf, res.ptr);
    out += ",\"";
    appendDateTime(out, rec.created);
    out += "\",\"";
    appendDateTime(out, rec.modified);
    out += "\",\"";
    appendDateTime(out, rec.accessed);
    out += '"';
}

std::string formatAttrRecord(const AttrRecord& rec) {
    std::string out;
    appendAttrRecord(out, rec);
    return out;
}

std::optional<std::vector<std::string>> splitAttrRecord(std::string_view text) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    // Quotes only group text: a comma inside them stays in the field, and a doubled quote gives
    // one quote. For example, 12,"a,b","c""d","" splits into 12, a,b, c"d and an empty field.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    fields.back() += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    // Empty text gives a single field and so no result.
    if (fields.size() != 4)
        return std::nullopt;
    return fields;
}

AttrRecord fallbackAttrRecord() {
    FileTime now = currentTime();
    // Zero size, the current time for all three times, and false as the last member.
    return AttrRecord{0, now, now, now, false};
}

} // namespace darvick
