// The JSON parser of the program's decoders: a SAX pass over a small text whose members' order and
// types matter (set_time's argument). Whether a reply body is JSON, json_check tells.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace veycall {

// Runs sax over text as strict JSON (one value, nothing after it but blanks, no NUL byte anywhere,
// which the parser would take for the end of its input, and no byte-order mark, which it would
// skip); false when the text is not JSON
// or sax stopped the pass. Every caller goes through the base class, so that the program carries
// the parser once.
bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax);

}  // namespace veycall
