// Reply indenter: breaks a compact JSON reply into lines indented by bracket depth.
// It is a byte-level pass, not a parser: it never fails, and only "{", "[", "}", "]" and ","
// are special, inside strings as much as outside.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace veycall {

// Appends four blanks per level of depth to out; a depth of 0 or less appends nothing.
void indentLevel(std::string& out, int depth);

// Appends the indented form of reply to out. With a writer, out is used as a buffer of at most
// kIndentChunk bytes (less for a small reply): whenever it fills, what it holds is handed to write
// and cleared, so that a reply whose indented form is huge needs little memory; what is left at the
// end stays in out. Without one, out simply grows.
inline constexpr std::size_t kIndentChunk = 64 * 1024;
void indentInto(std::string_view reply, std::string& out,
                const std::function<void(std::string_view)>& write);

// The indented form of reply as one string, for small replies and tests.
std::string indentStr(std::string_view reply);

}  // namespace veycall
