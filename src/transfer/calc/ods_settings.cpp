#include "transfer/calc/ods_parts.h"

#include "transfer/excel/xml_text.h"

namespace darvick::calc::ods {

namespace {

void appendItem(std::string& out, std::string_view name, std::string_view type, std::string_view value) {
    out += "<config:config-item config:name=\"";
    out += name;
    out += "\" config:type=\"";
    out += type;
    out += "\">";
    transfer::excel::appendXmlText(out, value);
    out += "</config:config-item>";
}

void appendInt(std::string& out, std::string_view name, std::string_view type, int value) {
    appendItem(out, name, type, std::to_string(value));
}

} // namespace

std::string settingsPart(const std::vector<SheetView>& views, std::string_view activeName) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
        "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>";
    appendItem(out, "ViewId", "string", "view1");
    out += "<config:config-item-map-named config:name=\"Tables\">";
    for (const SheetView& v : views) {
        out += "<config:config-item-map-entry config:name=\"";
        transfer::excel::appendXmlAttribute(out, v.name);
        out += "\">";
        appendInt(out, "CursorPositionX", "int", 0);
        appendInt(out, "CursorPositionY", "int", 0);
        if (v.frozen) {
            // Frozen with the view at the top left, so that no column left of the pane hides behind it.
            appendInt(out, "HorizontalSplitMode", "short", 2);
            appendInt(out, "VerticalSplitMode", "short", 2);
            appendInt(out, "HorizontalSplitPosition", "int", v.column);
            appendInt(out, "VerticalSplitPosition", "int", v.row);
            appendInt(out, "ActiveSplitRange", "short", 2);
            appendInt(out, "PositionLeft", "int", 0);
            appendInt(out, "PositionRight", "int", v.column);
            appendInt(out, "PositionTop", "int", 0);
            appendInt(out, "PositionBottom", "int", v.row);
        }
        out += "</config:config-item-map-entry>";
    }
    out += "</config:config-item-map-named>";
    appendItem(out, "ActiveTable", "string", activeName);
    out += "</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>";
    // The names macros know the sheets by, as the office gives them to sheets it makes itself.
    out += "<config:config-item-set config:name=\"ooo:configuration-settings\">"
           "<config:config-item-map-named config:name=\"ScriptConfiguration\">";
    for (std::size_t i = 0; i < views.size(); ++i) {
        out += "<config:config-item-map-entry config:name=\"";
        transfer::excel::appendXmlAttribute(out, views[i].name);
        out += "\">";
        appendItem(out, "CodeName", "string", "Sheet" + std::to_string(i + 1));
        out += "</config:config-item-map-entry>";
    }
    out += "</config:config-item-map-named></config:config-item-set></office:settings></"
           "office:document-settings>\n";
    return out;
}

} // namespace darvick::calc::ods
