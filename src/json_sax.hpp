// The one JSON parser of the program: a SAX pass over a text, for every reader that needs one.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace veycall {

// Runs sax over text as strict JSON (one value, nothing after it but blanks); false when the text
// is not JSON or sax stopped the pass. Every caller goes through the base class, so that the
// program carries the parser once.
bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax);

// Whether text is exactly one JSON text (RFC 8259): one value, nothing after it but blanks, and no
// byte-order mark (which the parser would skip).
bool isJson(std::string_view text);

}  // namespace veycall
