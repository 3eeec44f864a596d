/*
 * Copies a reply byte by byte into a ChunkedOut, adding line breaks and blanks around brackets and
 * commas. indentChunks keeps a depth and looks one byte back and one ahead. indentStr runs the
 * same pass with a writer that collects the pieces and never stops it.
 */
#include "indent.hpp"

namespace veycall {
namespace {

bool isClosing(char c) { return c == '}' || c == ']'; }

}  // namespace

void indentLevel(ChunkedOut& out, long depth) {
    // Unmatched closing brackets drive depth below 0, which the cast would turn into a huge count.
    if (depth > 0) out.putBlanks(static_cast<std::size_t>(depth) * 4);
}

bool indentChunks(std::string_view reply, const ChunkWriter& write) {
    ChunkedOut out(write);
    long depth = 0;
    for (std::size_t i = 0; i < reply.size() && !out.stopped(); ++i) {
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
        } else if (isClosing(c)) {
            // After another closing bracket the break is already there: in "]}" the first bracket
            // wrote it, seeing no comma next.
            if (i > 0 && !afterClosing) out.put('\n');
            --depth;
            indentLevel(out, depth);
            out.put(c);
            if (i + 1 < reply.size() && reply[i + 1] != ',') out.put('\n');
        } else {
            out.put(c);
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
