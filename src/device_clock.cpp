#include "device_clock.hpp"

#include <chrono>

#include "http_date.hpp"
#include "signing.hpp"
#include "text.hpp"

namespace veycall {

std::optional<std::int64_t> deviceSecondOf(const Reply& reply) {
    if (!reply.date || reply.dateRepeated) return std::nullopt;
    return parseHttpDate(*reply.date, unixSecondOf(reply.headAt));
}

bool clocksExplainRefusal(std::int64_t device, std::int64_t headSecond, std::int64_t signedFor) {
    // No delay of the exchange and no rounding to whole seconds can have put the magic in the window.
    return device >= headSecond + 32 || device <= signedFor - 31;
}

namespace {

// Why a complete 403, whose Date says device (when it reads), calls for no resend, for -v; empty
// when it does.
std::string whyNotResent(const Reply& reply, const std::optional<std::int64_t>& device, std::int64_t signedFor) {
    const std::string tail = ", so the command does not go again";
    if (!reply.date) return "the refusal has no Date header" + tail;
    if (reply.dateRepeated)
        return "the refusal has more than one Date header, which proves nothing of the clocks" + tail;
    if (!device) return "the refusal's Date header " + inQuotes(*reply.date) + " cannot be read" + tail;
    if (!clocksExplainRefusal(*device, unixSecondOf(reply.headAt), signedFor)) {
        return "the device's Date says Unix second " + std::to_string(*device) + " when the magic was signed for " +
               std::to_string(signedFor) + ": the clocks may be close enough, so the refusal proves nothing of them" +
               tail;
    }
    return {};
}

}  // namespace

std::optional<Resend> resendFor(const Reply& first, std::int64_t signedFor, Messages& messages, Target target) {
    if (!first.ok() || first.status != 403) {
        messages.releaseTrace();
        return std::nullopt;
    }
    const std::optional<std::int64_t> read = deviceSecondOf(first);
    if (const std::string why = whyNotResent(first, read, signedFor); !why.empty()) {
        messages.releaseTrace();
        messages.note(why);
        return std::nullopt;
    }
    const std::int64_t device = *read;
    const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - first.headAt);
    const std::int64_t second = device + since.count();
    messages.addMagic(calcSign(target, second));
    messages.releaseTrace();
    messages.note("the device's Date says Unix second " + std::to_string(device) + " when the magic was signed for " +
                  std::to_string(signedFor) + ": the refusal is the clocks', so the command goes again, signed " +
                  "with the device's clock");
    // Writing the trace may have taken the time.
    if (passed(messages.deadline())) {
        messages.note("the time limit (--max-time) ran out before the command could go again");
        return std::nullopt;
    }
    return Resend{second, signRequest(messages, target, second)};
}

}  // namespace veycall
