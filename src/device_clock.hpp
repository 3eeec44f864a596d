// --device-clock: when a refusal proves that the clocks, not the signing texts, kept the magic out,
// the command goes once more, signed for the device's second. The one place of that rule.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "exchange.hpp"
#include "messages.hpp"
#include "service_client.hpp"

namespace veycall {

// The second answer, and the magic it was signed with, to be masked wherever the reply echoes it.
struct Resent {
    Reply reply;
    std::string magic;
};

// When first is a complete 403 whose Date proves that the magic signed for signedFor was outside
// the services' 30 s window, whatever the delays, sends the request once more, signed for the
// device's second, on a new connection to the address that first reached, within limits. The
// second reply, or nothing when no resend was due or the time was up.
std::optional<Resent> resendWithDeviceClock(const Reply& first, std::int64_t signedFor, Messages& messages,
                                            const ServiceAddress& where, Target target, std::string_view path,
                                            std::initializer_list<BodyMember> members, const ExchangeLimits& limits);

}  // namespace veycall
