#include "transfer/calc/ods_parts.h"

namespace darvick::calc::ods {

// No dates or author: the office gives the loaded document its own when it is stored.
std::string metaPart() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.3\">"
           "<office:meta><meta:generator>Darvick</meta:generator></office:meta></office:document-meta>\n";
}

} // namespace darvick::calc::ods
