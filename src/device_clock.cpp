#include "device_clock.hpp"

#include "http_date.hpp"
#include "service_client.hpp"

namespace veycall {

std::optional<std::int64_t> deviceSecondOf(const Reply& reply) {
    if (!reply.date || reply.dateRepeated) return std::nullopt;
    return parseHttpDate(*reply.date, unixSecondOf(reply.headAt));
}

bool clocksExplainRefusal(std::int64_t device, std::int64_t headSecond, std::int64_t signedFor) {
    // No delay of the exchange and no rounding to whole seconds can have put the magic in the window.
    return device >= headSecond + 32 || device <= signedFor - 31;
}

}  // namespace veycall
