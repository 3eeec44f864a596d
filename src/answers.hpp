// What asking a service gave: each exchange's reply, how long it took and what the pass over its
// body found, and under --device-clock the answer signed for the device's second. The ask unit
// makes them; the judge and the set-up check's lines read them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "json_check.hpp"
#include "reply.hpp"

namespace veycall {

// One exchange: its reply, how long it took, and the pass over its body when the rules make one
// and the body came whole.
struct Answer {
    Reply reply;
    std::chrono::steady_clock::duration took = {};
    std::optional<JsonCheck> body;
};

// What one question got: its first answer and, when the clocks explained its refusal under
// --device-clock, the answer to the request signed for the device's second.
struct Answers {
    std::int64_t signedFor = 0;  // the Unix second of the first request's magic
    bool deviceClock = false;    // asked under --device-clock
    Answer first;
    std::optional<Answer> second;
    std::int64_t deviceSecond = 0;  // the Unix second the second request was signed for

    // The answer that decides the exit status.
    const Answer& deciding() const { return second ? *second : first; }
};

}  // namespace veycall
