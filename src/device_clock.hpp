// The device's clock as a reply tells it, and --device-clock: when a refusal proves that the
// clocks, not the signing texts, kept the magic out, the command goes once more, signed for the
// device's second. The one place of that rule; the set-up check's advice follows it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "messages.hpp"
#include "reply.hpp"
#include "service_client.hpp"

namespace veycall {

// The Unix second that a reply's Date says, when it has exactly one Date header and it reads.
std::optional<std::int64_t> deviceSecondOf(const Reply& reply);

// The rule: whether a refusal whose Date says the device's second `device`, its head having come
// in this machine's second headSecond, proves that a magic signed for signedFor was outside the
// services' 30 s window whatever the delays: a Date 32 s or more ahead of the head's second, or 31
// s or more behind the signed one.
bool clocksExplainRefusal(std::int64_t device, std::int64_t headSecond, std::int64_t signedFor);

// The second request of --device-clock: the device's second it is signed for, and its magic,
// masked from now on.
struct Resend {
    std::int64_t second;
    std::string magic;
};

// After first, a request signed for signedFor: when first is a complete 403 that the clocks
// explain, by the rule, and the time limit has not run out, the resend signed for the device's
// second. Nothing otherwise, and for a complete 403, -v says why not. It releases the trace held
// back for the first answer once the resend's magic is masked.
std::optional<Resend> resendFor(const Reply& first, std::int64_t signedFor, Messages& messages, Target target);

}  // namespace veycall
