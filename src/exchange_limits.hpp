// Where an exchange goes and how it is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "build_config.hpp"
#include "time_limit.hpp"

namespace veycall {

// Where a service is: the address as given to -a (a literal or a host name) and the port.
struct ServiceAddress {
    std::string_view address;
    int port = 0;
};

// How one exchange runs, beyond where it goes.
struct ExchangeLimits {
    Deadline deadline;                                                            // the whole exchange ends by then
    std::chrono::steady_clock::duration connectLimit = std::chrono::seconds(30);  // per attempt
    std::size_t maxReplyBytes = build::kMaxReplyBytes;                            // the body; at most the build's cap
    // A reply head larger than this is not HTTP as the services speak it. The read buffer is held
    // to it too, which bounds what a chunk header (with its extensions) or the trailer may take.
    std::size_t maxHeadBytes = 1024 * 1024;
};

}  // namespace veycall
