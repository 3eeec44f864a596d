/*
 * Turns the answers to one question into a ServiceReport. judge works out from the first answer
 * what a 403 means, and read then fills the report, with findingOf choosing the finding. If there
 * is a second answer, the first outcome is kept in deviceClock before a second read overwrites the
 * finding and refills decided, so the order of these steps matters.
 */
#include "judge.hpp"

#include "device_clock.hpp"
#include "number_words.hpp"
#include "service_client.hpp"

namespace veycall {
namespace {

// Reads one answer into report; refusal: what a 403 is.
void read(const Answer& answer, Finding refusal, Purpose purpose, const Mask& mask, ServiceReport& report) {
    const Reply& reply = answer.reply;
    report.progress = reply.progress;
    report.answeredStatus = reply.status;
    if (reply.connectTime) {
        report.connected = true;
        report.connectMs = roundedMs(*reply.connectTime);
    }
    if (reply.progress < Progress::headed) {
        // Without a head, decided stays as it was, and findingOf returns before it would look at
        // the refusal passed here.
        report.finding = findingOf(reply, Finding::otherStatus, purpose);
        return;
    }
    ServiceReport::Decided& decided = report.decided;
    decided.status = reply.status;
    decided.reason = capped(mask, reply.reason);
    decided.exchangeMs = roundedMs(answer.took);
    if (reply.ok()) {
        decided.bytes = reply.body.size();
        decided.passCut = answer.body == JsonCheck::cut;
        // A pass that was cut proves nothing, so bodyIsJson is then left alone, as it is when no
        // check was made.
        if (answer.body && !decided.passCut) decided.bodyIsJson = answer.body == JsonCheck::json;
    }
    decided.clockSkew = clockSkewOf(reply);
    report.finding = findingOf(reply, reply.status == 403 ? refusal : Finding::otherStatus, purpose);
}

}  // namespace

std::string capped(const Mask& mask, std::string_view text) {
    std::string copy = mask.masked(text);
    if (copy.size() > kMaxOutside) copy.resize(kMaxOutside);
    return copy;
}

Finding findingOf(const Reply& reply, Finding refusal, Purpose purpose) {
    if (reply.progress == Progress::notTaken) return Finding::badAddress;
    if (reply.progress < Progress::headed) {
        // Asked first, so that a delivered request is noReply even when progress stands at
        // connected.
        if (reply.delivered()) return Finding::noReply;
        return reply.progress == Progress::connected ? Finding::notSent : Finding::noConnection;
    }
    if (reply.status / 100 == 2) return reply.ok() ? Finding::healthy : Finding::incompleteReply;
    if (reply.status == 403) return refusal;
    return reply.status == 404 && purpose == Purpose::setUpCheck ? Finding::notThisService : Finding::otherStatus;
}

Finding refusalOf(const Reply& reply, std::int64_t signedFor) {
    const std::optional<std::int64_t> device = deviceSecondOf(reply);
    if (device && clocksExplainRefusal(*device, unixSecondOf(reply.headAt), signedFor)) return Finding::refusedClock;
    const std::optional<std::int64_t> skew = clockSkewOf(reply);
    // A skew of -4 to 4 s counts as agreement; from 5 s on, or when no skew can be told, the cause
    // stays open.
    if (skew && *skew > -kSkewShown && *skew < kSkewShown) return Finding::refusedSigningText;
    return Finding::refusedEither;
}

std::optional<std::int64_t> clockSkewOf(const Reply& reply) {
    const std::optional<std::int64_t> device = deviceSecondOf(reply);
    if (!device) return std::nullopt;
    // Positive when the device is ahead: 1000 against 990 gives 10.
    return *device - unixSecondOf(reply.headAt);
}

ServiceReport judge(const Answers& answers, const Service& service, int port, Purpose purpose, const Mask& mask) {
    ServiceReport report;
    report.service = service.name;
    report.port = port;
    const Reply& first = answers.first.reply;
    const Finding refusal = first.status == 403 ? refusalOf(first, answers.signedFor) : Finding::otherStatus;
    read(answers.first, refusal, purpose, mask, report);
    if (!answers.deviceClock) return report;
    report.deviceClock = ServiceReport::DeviceClock{false, report.decided.status, report.finding, {}};
    if (!answers.second) return report;
    report.deviceClock = ServiceReport::DeviceClock{true, report.decided.status, report.finding, answers.deviceSecond};
    // Cleared because read leaves decided alone when an answer has no head, and the first answer's
    // status would then pass for the second's.
    report.decided = {};
    // Signed with the device's clock, a refusal is no longer the clocks'.
    read(*answers.second, Finding::refusedSigningText, purpose, mask, report);
    return report;
}

}  // namespace veycall
