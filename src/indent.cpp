#include "indent.hpp"

#include <array>

namespace veycall {
namespace {

bool isClosing(char c) { return c == '}' || c == ']'; }

// The five bytes that the rules act on; every other byte is copied as it stands.
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (const unsigned char c : std::string_view("{}[],")) special[c] = true;
    return special;
}();

// Where the next special byte stands from `from` on, or the end.
std::size_t nextSpecial(std::string_view reply, std::size_t from) {
    while (from < reply.size() && !kSpecial[static_cast<unsigned char>(reply[from])]) ++from;
    return from;
}

}  // namespace

void indentLevel(ChunkedOut& out, long depth) {
    // Unmatched closing brackets drive depth below 0, which the cast would turn into a huge count.
    if (depth > 0) out.putBlanks(static_cast<std::size_t>(depth) * 4);
}

bool indentChunks(std::string_view reply, const ChunkWriter& write) {
    ChunkedOut out(write);
    long depth = 0;
    for (std::size_t i = 0; i < reply.size() && !out.stopped(); ++i) {
        // A run of plain bytes goes out in one copy; i is then the special byte after it.
        if (const std::size_t special = nextSpecial(reply, i); special != i) {
            out.put(reply.substr(i, special - i));
            if (special == reply.size()) break;
            i = special;
        }
        const char c = reply[i];
        const bool afterClosing = i > 0 && isClosing(reply[i - 1]);
        if (c == '{' || c == '[') {
            out.put(c);
            ++depth;
            out.put('\n');
            indentLevel(out, depth);
        } else if (c == ',') {
            out.put(c);
            if (!afterClosing) {
                out.put('\n');
                indentLevel(out, depth);
            }
        } else {
            if (i > 0 && !afterClosing) out.put('\n');
            --depth;
            indentLevel(out, depth);
            out.put(c);
            if (i + 1 < reply.size() && reply[i + 1] != ',') out.put('\n');
        }
    }
    return out.flush();
}

std::string indentStr(std::string_view reply) {
    std::string out;
    indentChunks(reply, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace veycall
