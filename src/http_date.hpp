// HTTP dates, as a reply's Date header carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veycall {

// The Unix second of an HTTP date in any of the three forms that HTTP asks recipients to take:
// "Sun, 06 Nov 1994 08:49:37 GMT" (the current one), "Sunday, 06-Nov-94 08:49:37 GMT" (RFC 850)
// and "Sun Nov  6 08:49:37 1994" (asctime). The weekday must be the date's own. A two-digit year
// is taken in the century that puts the whole date at most 50 years after `now` (a Unix second),
// as RFC 9110 asks. Nothing for any other text.
std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t now);

}  // namespace veycall
