#include "text.hpp"

namespace veycall {

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
}

void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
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
    appendPrintable(out, text, "\"\\");
    return out + '"';
}

}  // namespace veycall
