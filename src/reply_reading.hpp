// Reading a reply: its heads, interim and final, and its body, each within the exchange's limits.
#pragma once

#include "exchange_io.hpp"

namespace veycall::exchange {

// Reads reply heads until the final one: not 1xx, or 101, after which nothing more is waited for.
// Takes in the final head's status, reason, Date and the time it came; with a trace, traces each.
bool readHead(Exchange& x);

// Reads the body of the final head, to its end.
bool readBody(Exchange& x);

}  // namespace veycall::exchange
