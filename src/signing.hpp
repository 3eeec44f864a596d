// Signing a request of the run: its magic, which every message of the run masks from then on.
#pragma once

#include <cstdint>
#include <string>

#include "messages.hpp"
#include "service.hpp"

namespace veycall {

// The magic for target at the given Unix second, masked from now on. With -v, notes the second.
std::string signRequest(Messages& messages, Target target, std::int64_t second);

}  // namespace veycall
