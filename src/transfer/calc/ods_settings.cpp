/*
 * Writes the view settings as a single indexed view whose named map lists every sheet with its
 * cursor at column 0, row 0, followed by the active sheet's name.
 */
#include "transfer/calc/ods_parts.h"

#include "transfer/excel/xml_text.h"

namespace darvick::calc::ods {

namespace {

// Only the value is escaped; name and type go in as they stand, so callers pass fixed plain words
// for them.
void appendItem(std::string& out, std::string_view name, std::string_view type, std::string_view value) {
    out += "<config:config-item config:name=\"";
    out += name;
    out += "\" config:type=\"";
    out += type;
    out += "\">";
    transfer::excel::appendXmlText(out, value);
    out += "</config:config-item>";
}

// Numbers are written in decimal through appendItem, as the same element as any other item.
void appendInt(std::string& out, std::string_view name, std::string_view type, int value) {
    appendItem(out, name, type, std::to_string(value));
}

} // namespace

std::string settingsPart(const std::vector<std::string>& sheetNames, std::string_view activeName) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
        "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>";
    appendItem(out, "ViewId", "string", "view1");
    out += "<config:config-item-map-named config:name=\"Tables\">";
    for (const std::string& name : sheetNames) {
        out += "<config:config-item-map-entry config:name=\"";
        // Sheet names are escaped as attribute text, since a valid name may still hold quotes,
        // ampersands or angle brackets.
        transfer::excel::appendXmlAttribute(out, name);
        out += "\">";
        appendInt(out, "CursorPositionX", "int", 0);
        appendInt(out, "CursorPositionY", "int", 0);
        out += "</config:config-item-map-entry>";
    }
    out += "</config:config-item-map-named>";
    // The active sheet is given by its name, escaped as element text.
    appendItem(out, "ActiveTable", "string", activeName);
    out += "</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>"
           "</office:settings></office:document-settings>\n";
    return out;
}

} // namespace darvick::calc::ods
