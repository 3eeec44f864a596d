#include "text.hpp"

#include <algorithm>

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

Utf8Front utf8Front(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, true};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) return {i, false};
        // The second byte's range rules out overlong forms, surrogates and what is past U+10FFFF.
        const unsigned char low = i > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = i > 1 ? 0xBF : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (byte(i) < low || byte(i) > high) return {i, false};
    }
    return {length, length != 0};
}

std::size_t utf8Length(std::string_view text) {
    const Utf8Front front = utf8Front(text);
    return front.whole ? front.length : 0;
}

void appendJsonText(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Front front = utf8Front(text.substr(at));
        if (!front.whole) {
            out += "\xEF\xBF\xBD";
            at += std::max<std::size_t>(front.length, 1);
            continue;
        }
        if (front.length > 1 || !appendJsonEscape(out, static_cast<unsigned char>(text[at]))) {
            out.append(text.substr(at, front.length));
        }
        at += front.length;
    }
    out.push_back('"');
}

}  // namespace veycall
