#include "device_clock.hpp"

#include <chrono>

#include "http_date.hpp"

namespace veycall {
namespace {

// The device's second to sign a resend for, by the rule of resendWithDeviceClock.
std::optional<std::int64_t> deviceSecond(const Reply& reply, std::int64_t signedFor, Messages& messages) {
    if (!reply.ok() || reply.status != 403 || !reply.date) return std::nullopt;
    const std::int64_t headSecond = unixSecondOf(reply.headAt);
    const std::optional<std::int64_t> device = parseHttpDate(*reply.date, headSecond);
    // Ahead by 32 s or more of the head's second, or behind by 31 s or more of the signed one: no
    // delay of the exchange and no rounding to whole seconds can have put the magic in the window.
    if (!device || (*device < headSecond + 32 && *device > signedFor - 31)) return std::nullopt;
    messages.note("the device's Date says Unix second " + std::to_string(*device) + " when the magic was signed for " +
                  std::to_string(signedFor) + ": the refusal is the clocks', so the command goes again, signed " +
                  "with the device's clock");
    const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - reply.headAt);
    return *device + since.count();
}

}  // namespace

std::optional<Resent> resendWithDeviceClock(const Reply& first, std::int64_t signedFor, Messages& messages,
                                            const ServiceAddress& where, Target target, std::string_view path,
                                            std::initializer_list<BodyMember> members, const ExchangeLimits& limits) {
    const std::optional<std::int64_t> second = deviceSecond(first, signedFor, messages);
    if (!second) return std::nullopt;
    if (passed(limits.deadline)) {
        messages.note("the time limit (--max-time) ran out before the command could go again");
        return std::nullopt;
    }
    Trace trace;
    std::string magic = signRequest(messages, target, trace, *second);
    Reply reply = request(where, path, requestBody(magic, members), limits, trace, first.reached);
    return Resent{std::move(reply), std::move(magic)};
}

}  // namespace veycall
