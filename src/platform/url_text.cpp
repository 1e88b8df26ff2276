/*
 * Turns a path into URL path text by keeping letters, digits, "/", "-", "_", "." and "~" and
 * writing every other byte as %XX.
 */
#include "platform/url_text.h"

namespace darvick::paths {

std::string percentEncoded(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Bytes are taken as unsigned, so c >> 4 is always 0 to 15. A space, byte 0x20, becomes "%20".
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace darvick::paths
