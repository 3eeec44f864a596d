/*
 * Turns single bytes into escapes, for JSON and for terminal text, appending to the caller's
 * string. Both forms take their digits from appendHex.
 */
#include "text.hpp"

namespace veycall {

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
}

bool appendJsonEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\b': out += "\\b"; return true;
        case '\f': out += "\\f"; return true;
        case '\n': out += "\\n"; return true;
        case '\r': out += "\\r"; return true;
        case '\t': out += "\\t"; return true;
        default:
            if (c >= 0x20) return false;
            out += "\\u00";
            appendHex(out, c);
            return true;
    }
}

void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The test is per byte, so a two-byte UTF-8 character such as c3 a9 comes out as \xc3\xa9.
        if (c >= 0x20 && c < 0x7f && alsoEscaped.find(ch) == std::string_view::npos) {
            out.push_back(ch);
        } else {
            out += "\\x";
            appendHex(out, c);
        }
    }
}

std::string inQuotes(std::string_view text) {
    std::string out = "\"";
    // A quote becomes \x22 and a backslash \x5c, so an escape-like sequence in the input cannot
    // pass for a real escape.
    appendPrintable(out, text, "\"\\");
    return out + '"';
}

}  // namespace veycall
