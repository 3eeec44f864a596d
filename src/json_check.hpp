// Whether a reply body is exactly one JSON text: a pass over its bytes that holds nothing of what
// it reads, whatever the body's shape (deep, blank, one long string, long numbers), and that asks
// the time limit every 16 KiB; a JSON text's line breaks become blanks, so that a document that
// holds it is one line.
#pragma once

#include <cstddef>
#include <string_view>

#include "time_limit.hpp"

namespace veycall {

// What a pass over a text that may be large found.
enum class JsonCheck { json, notJson, cut };

// How much of the text the pass reads between two looks at its limit.
inline constexpr std::size_t kJsonCheckStep = 16 * 1024;

// Whether text is exactly one JSON text (RFC 8259): one value, blanks around it and nothing else,
// strings of valid UTF-8 (RFC 3629) with valid escapes and no control character, numbers that a
// double holds (one that rounds to infinity is not taken), no NUL byte and no byte-order mark; cut
// when limit passed before the pass ended. When it is JSON, each line break and carriage return in
// it (all of them blanks between tokens) is made a blank in place, and nothing else changes; any
// other text is left as it came. Its memory is one bit a level of nesting.
JsonCheck checkJson(std::string& text, const Deadline& limit);

}  // namespace veycall
