// _rels/.rels and xl/_rels/workbook.xml.rels: how the package's parts find each other. (A sheet's links
// are its own relationships part, written with the sheet.)

#include "transfer/excel/package_parts.h"
#include "transfer/excel/xml_text.h"

namespace darvick::transfer::excel {

namespace {

// Builds the package's two relationship parts as XML strings. packageRelationshipsPart points the
// package at the workbook and the two property parts under the fixed ids rId1 to rId3.
// workbookRelationshipsPart gives sheet i the id rIdi and the target worksheets/sheeti.xml, so a
// sheet's id and its part name share one number.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// The target is inserted as given, with no escaping; every caller here passes a fixed path or one
// built from a number.
void appendRelationship(std::string& out, std::size_t id, const char* type, const std::string& target) {
    out += "<Relationship Id=\"rId";
    appendUnsigned(out, id);
    out += "\" Type=\"";
    out += type;
    out += "\" Target=\"";
    out += target;
    out += "\"/>";
}

} // namespace

std::string packageRelationshipsPart() {
    std::string out = kHead;
    appendRelationship(out, 1,
                       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                       "xl/workbook.xml");
    appendRelationship(
        out, 2, "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
        "docProps/core.xml");
    appendRelationship(
        out, 3, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
        "docProps/app.xml");
    out += "</Relationships>";
    return out;
}

std::string workbookRelationshipsPart(std::size_t sheets) {
    std::string out = kHead;
    for (std::size_t i = 1; i <= sheets; ++i)
        appendRelationship(out, i,
                           "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                           "worksheets/sheet" + std::to_string(i) + ".xml");
    // The theme and styles ids come after the last sheet id so they never collide with it: with 3
    // sheets, theme is rId4 and styles rId5; with no sheets, rId1 and rId2.
    appendRelationship(out, sheets + 1,
                       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme",
                       "theme/theme1.xml");
    appendRelationship(out, sheets + 2,
                       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
                       "styles.xml");
    out += "</Relationships>";
    return out;
}

} // namespace darvick::transfer::excel
