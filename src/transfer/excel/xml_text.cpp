/*
 * Escapes text for XML element content, attribute values and cell strings, and spells cell
 * references and numbers the way sheet parts store them. The three escapers share one pattern:
 * unchanged runs are copied in bulk from start up to the byte that stops the scan, its replacement
 * is written, and the scan resumes after it, so text with nothing to escape costs a single append.
 * Byte tables choose which bytes stop the scan, and multi-byte UTF-8 passes through untouched
 * except the two sequences for U+FFFE and U+FFFF.
 */
#include "transfer/excel/xml_text.h"

#include <array>
#include <charconv>

namespace darvick::transfer::excel {

namespace {

constexpr std::array<bool, 256> kTextSpecial = [] {
    std::array<bool, 256> s{};
    s['&'] = s['<'] = s['>'] = true;
    return s;
}();

// Bytes 0x00 to 0x1F stop the scan except tab and line feed, so a carriage return is escaped as
// well.
constexpr std::array<bool, 256> kCellSpecial = [] {
    std::array<bool, 256> s{};
    s['&'] = s['<'] = s['>'] = true;
    for (int c = 0; c < 0x20; ++c)
        s[c] = c != '\t' && c != '\n';
    s[0xEF] = true; // the lead byte of U+FFFE and U+FFFF
    return s;
}();

// Each caller passes only characters it has matched, and appendCellText never passes the quote or
// the line feed; the default branch is reached only by the line feed from appendXmlAttribute.
void appendEntity(std::string& out, char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    default:
        out += "&#xA;";
    }
}

// Writes the low 16 bits as _xHHHH_ with upper-case hex digits, so 0x01 becomes _x0001_.
void appendEscape(std::string& out, unsigned code) {
    static const char hex[] = "0123456789ABCDEF";
    char b[7] = {
        '_', 'x', hex[(code >> 12) & 15], hex[(code >> 8) & 15], hex[(code >> 4) & 15], hex[code & 15], '_'};
    out.append(b, sizeof b);
}

} // namespace

void appendXmlText(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kTextSpecial[static_cast<unsigned char>(text[i])]) {
            out.append(text, start, i - start);
            appendEntity(out, text[i]);
            start = i + 1;
        }
    out.append(text, start);
}

void appendXmlAttribute(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\n') {
            out.append(text, start, i - start);
            appendEntity(out, c);
            start = i + 1;
        }
    }
    out.append(text, start);
}

void appendCellText(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kCellSpecial[c])
            continue;
        // Only EF BF BE and EF BF BF are escaped; the mask accepts either third byte, and its low
        // bit picks FFFE or FFFF, so EF BF BF gives _xFFFF_. An EF with fewer than two bytes after
        // it, or one that starts any other character, is copied as it is.
        if (c == 0xEF) {
            if (i + 2 >= text.size() || static_cast<unsigned char>(text[i + 1]) != 0xBF ||
                (static_cast<unsigned char>(text[i + 2]) & 0xFE) != 0xBE)
                continue;
            out.append(text, start, i - start);
            appendEscape(out, 0xFFFEu | (static_cast<unsigned char>(text[i + 2]) & 1u));
            // Skips both continuation bytes, so start lands after the whole sequence.
            i += 2;
        } else {
            out.append(text, start, i - start);
            if (c < 0x20)
                appendEscape(out, c);
            else
                appendEntity(out, static_cast<char>(c));
        }
        start = i + 1;
    }
    out.append(text, start);
}

bool keepsSpace(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return !text.empty() && (space(text.front()) || space(text.back()));
}

void appendColumnName(std::string& out, std::uint32_t col0) {
    char b[8];
    int n = 0;
    // Bijective base 26 over the 1-based number, built least significant letter first and then
    // reversed. For col0 27, c is 28: (27 % 26) gives B and c becomes 1, then A, so the result is
    // AB. Seven letters cover any 32-bit column, so eight bytes are enough.
    std::uint32_t c = col0 + 1;
    while (c > 0) {
        b[n++] = static_cast<char>('A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    while (n > 0)
        out += b[--n];
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    // Twenty digits hold any 64-bit value.
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, value);
    out.append(b, r.ptr);
}

void appendCellName(std::string& out, std::uint32_t row0, std::uint32_t col0) {
    appendColumnName(out, col0);
    appendUnsigned(out, std::uint64_t{row0} + 1);
}

void appendRangeName(std::string& out, std::uint32_t row1, std::uint32_t col1, std::uint32_t row2,
                     std::uint32_t col2) {
    appendCellName(out, row1, col1);
    if (row1 == row2 && col1 == col2)
        return;
    out += ':';
    appendCellName(out, row2, col2);
}

void appendNumber(std::string& out, double value) {
    char b[40];
    // The general format drops trailing zeros and uses exponent form below 1E-4 or from 1E+16
    // upward. Because 16 digits are kept, 0.1 + 0.2 prints as 0.3 rather than 0.30000000000000004.
    auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::general, 16);
    for (char* p = b; p != r.ptr; ++p)
        if (*p == 'e')
            *p = 'E';
        else if (*p == 'n' || *p == 'i' || *p == 'a' || *p == 'f')
            *p = static_cast<char>(*p - 'a' + 'A'); // "INF", "NAN" as printf's %G spells them
    out.append(b, r.ptr);
}

} // namespace darvick::transfer::excel
