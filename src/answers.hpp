// What asking a service gave: each exchange's reply, the second its magic was signed for, how
// long it took, the device's second by its Date (read once), and what the pass over its body
// found; under --device-clock, the answer signed for the device's second. The ask unit makes
// them; the judge reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "json_check.hpp"
#include "reply.hpp"

namespace veycall {

// One exchange: the Unix second its magic was signed for, its reply, how long it took, the
// device's second when the reply has one Date header that reads, and the pass over its body when
// the rules make one and the body came whole.
struct Answer {
    std::int64_t signedFor = 0;
    Reply reply;
    std::chrono::steady_clock::duration took = {};
    std::optional<std::int64_t> deviceSecond;
    std::optional<JsonCheck> body;
};

// What one question got: its first answer and, when the clocks explained its refusal under
// --device-clock, the answer to the request signed for the device's second.
struct Answers {
    Answer first;
    std::optional<Answer> second;

    // The answer that decides the exit status.
    const Answer& deciding() const { return second ? *second : first; }
    // Whether a request went out whole or was answered: a command may have been carried out.
    bool delivered() const { return first.reply.delivered() || (second && second->reply.delivered()); }
};

}  // namespace veycall
