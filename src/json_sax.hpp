// The one JSON parser of the program: a SAX pass over a text, for every reader that needs one.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "time_limit.hpp"

namespace veycall {

// Runs sax over text as strict JSON (one value, nothing after it but blanks, no NUL byte anywhere,
// which the parser would take for the end of its input, and no byte-order mark, which it would
// skip); false when the text is not JSON
// or sax stopped the pass. Every caller goes through the base class, so that the program carries
// the parser once.
bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax);

// What a pass over a text that may be large found.
enum class JsonCheck { json, notJson, cut };

// Whether text is exactly one JSON text (RFC 8259): one value, nothing after it but blanks, no NUL
// byte and no byte-order mark (which the parser would skip); cut when limit passed before the pass
// ended (it is asked every 16 KiB).
JsonCheck checkJson(std::string_view text, const Deadline& limit);

}  // namespace veycall
