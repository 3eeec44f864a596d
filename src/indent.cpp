#include "indent.hpp"

#include <array>

namespace veycall {
namespace {

constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : std::string_view("{}[],")) special[c] = true;
    return special;
}();

bool isClosing(char c) { return c == '}' || c == ']'; }

}  // namespace

void indentLevel(std::string& out, int depth) {
    if (depth > 0) out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

void indentInto(std::string_view reply, std::string& out,
                const std::function<void(std::string_view)>& write) {
    const std::size_t n = reply.size();
    int depth = 0;
    std::size_t i = 0;
    while (i < n) {
        // Copy the run of ordinary bytes up to the next special one in one piece.
        std::size_t end = i;
        while (end < n && !kSpecial[static_cast<unsigned char>(reply[end])]) ++end;
        if (end > i) {
            const std::string_view run = reply.substr(i, end - i);
            if (write && out.size() + run.size() >= kIndentChunk) {
                write(out);
                out.clear();
                if (run.size() >= kIndentChunk) {
                    write(run);
                } else {
                    out.append(run);
                }
            } else {
                out.append(run);
            }
            i = end;
            if (i == n) break;
        }

        const char c = reply[i];
        if (c == '{' || c == '[') {
            out.push_back(c);
            ++depth;
            out.push_back('\n');
            indentLevel(out, depth);
        } else if (c == ',') {
            out.push_back(c);
            if (i == 0 || !isClosing(reply[i - 1])) {
                out.push_back('\n');
                indentLevel(out, depth);
            }
        } else {  // a closing bracket
            if (i > 0 && !isClosing(reply[i - 1])) out.push_back('\n');
            --depth;
            indentLevel(out, depth);
            out.push_back(c);
            if (i + 1 < n && reply[i + 1] != ',') out.push_back('\n');
        }
        ++i;
        if (write && out.size() >= kIndentChunk) {
            write(out);
            out.clear();
        }
    }
}

std::string indentStr(std::string_view reply) {
    std::string out;
    out.reserve(reply.size() + reply.size() / 2);
    indentInto(reply, out, nullptr);
    return out;
}

}  // namespace veycall
