#include "transfer/calc/ods_parts.h"

namespace darvick::calc::ods {

// Empty on purpose: the loaded document keeps the office's own default styles, fonts and page, as a new
// document would.
std::string stylesPart() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " office:version=\"1.3\"><office:styles/></office:document-styles>\n";
}

} // namespace darvick::calc::ods
