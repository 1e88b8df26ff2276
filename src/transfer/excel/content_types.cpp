// [Content_Types].xml: what each part of the package is.

#include "transfer/excel/package_parts.h"
#include "transfer/excel/xml_text.h"

namespace darvick::transfer::excel {

// Builds the content-type list of the package: fixed Default entries for .rels and .xml files,
// then fixed Overrides for the two property parts, styles, theme and workbook. After those it adds
// one worksheet Override per sheet, named sheet1.xml up to sheetN.xml with no gaps.
std::string contentTypesPart(std::size_t sheets) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/theme/theme1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // For example, with sheets = 3 this adds /xl/worksheets/sheet1.xml, sheet2.xml and sheet3.xml.
    // With sheets = 0 only the fixed parts are listed.
    for (std::size_t i = 1; i <= sheets; ++i) {
        out += "<Override PartName=\"/xl/worksheets/sheet";
        appendUnsigned(out, i);
        out += ".xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    // The closing tag comes last so that the sheet Overrides stay inside Types.
    out += "</Types>";
    return out;
}

} // namespace darvick::transfer::excel
