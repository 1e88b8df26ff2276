/*
 * Builds the manifest: a root entry carrying the spreadsheet media type, then one text/xml entry
 * for each of the four XML parts content, styles, meta and settings.
 */
#include "transfer/calc/ods_parts.h"

namespace darvick::calc::ods {

std::string manifestPart() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
        " manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"";
    out += kMimeType;
    out += "\"/>";
    for (const char* part : {"content.xml", "styles.xml", "meta.xml", "settings.xml"}) {
        out += "<manifest:file-entry manifest:full-path=\"";
        out += part;
        out += "\" manifest:media-type=\"text/xml\"/>";
    }
    out += "</manifest:manifest>\n";
    return out;
}

} // namespace darvick::calc::ods
