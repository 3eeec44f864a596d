// The device's clock as a reply tells it, and --device-clock: when a refusal proves that the
// clocks, not the signing texts, kept the magic out, the command goes once more, signed for the
// device's second. The one place of that rule; the resend and the set-up check's advice follow it.
#pragma once

#include <cstdint>
#include <optional>

#include "reply.hpp"

namespace veycall {

// The Unix second that a reply's Date says, when it has exactly one Date header and it reads.
std::optional<std::int64_t> deviceSecondOf(const Reply& reply);

// The rule: whether a refusal whose Date says the device's second `device`, its head having come
// in this machine's second headSecond, proves that a magic signed for signedFor was outside the
// services' 30 s window whatever the delays: a Date 32 s or more ahead of the head's second, or 31
// s or more behind the signed one.
bool clocksExplainRefusal(std::int64_t device, std::int64_t headSecond, std::int64_t signedFor);

}  // namespace veycall
