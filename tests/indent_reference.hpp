// The indentation rules applied one byte at a time, written out as the format states them, for the
// tests and the fuzz target to hold the program's pass against.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace veycall {

inline std::string indentByteByByte(std::string_view in) {
    std::string out;
    int depth = 0;
    auto closing = [](char c) { return c == '}' || c == ']'; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '{' || c == '[') {
            out += c;
            ++depth;
            out += '\n';
            out.append(std::max(depth, 0) * 4, ' ');
        } else if (c == ',') {
            out += c;
            if (i == 0 || !closing(in[i - 1])) {
                out += '\n';
                out.append(std::max(depth, 0) * 4, ' ');
            }
        } else if (closing(c)) {
            if (i > 0 && !closing(in[i - 1])) out += '\n';
            --depth;
            out.append(std::max(depth, 0) * 4, ' ');
            out += c;
            if (i + 1 < in.size() && in[i + 1] != ',') out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace veycall
