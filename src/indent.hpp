// Reply indenter: breaks a compact JSON reply into lines indented by bracket depth.
// It is a byte-level pass, not a parser: it never fails, and only "{", "[", "}", "]" and ","
// are special, inside strings as much as outside.
#pragma once

#include <string>
#include <string_view>

#include "chunked_out.hpp"

namespace veycall {

// Appends four blanks per level of depth to out; a depth of 0 or less appends nothing.
void indentLevel(ChunkedOut& out, long depth);

// Writes the indented form of reply in pieces; false when the writer stopped the pass.
bool indentChunks(std::string_view reply, const ChunkWriter& write);

// The indented form of reply as one string.
std::string indentStr(std::string_view reply);

}  // namespace veycall
