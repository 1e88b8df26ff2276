// docProps/app.xml and docProps/core.xml: the book's properties (its sheets' names, when it was made).

#include "transfer/excel/package_parts.h"
#include "transfer/excel/xml_text.h"

namespace darvick::transfer::excel {

// Writes the sheet count twice: as the count under Worksheets in HeadingPairs and as the size of
// TitlesOfParts. Both equal sheetNames.size(). After that comes one escaped lpstr per name, in
// order, so an empty list gives 0 and an empty vector.
std::string appPropertiesPart(const std::vector<std::string>& sheetNames) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
        "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
        "</vt:variant><vt:variant><vt:i4>";
    appendUnsigned(out, sheetNames.size());
    out += "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"";
    appendUnsigned(out, sheetNames.size());
    out += "\" baseType=\"lpstr\">";
    for (const std::string& name : sheetNames) {
        out += "<vt:lpstr>";
        appendXmlText(out, name);
        out += "</vt:lpstr>";
    }
    out += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
           "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
           "<AppVersion>12.0000</AppVersion></Properties>";
    return out;
}

// Created and modified both get the same UTC stamp; for example, created = 0 gives
// 1970-01-01T00:00:00Z.
std::string corePropertiesPart(std::time_t created) {
    std::tm utc{};
    gmtime_r(&created, &utc);
    // 32 bytes hold the 20-character stamp and its terminator.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
    out += stamp;
    out += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
    out += stamp;
    out += "</dcterms:modified></cp:coreProperties>";
    return out;
}

} // namespace darvick::transfer::excel
