#include "judge.hpp"

#include "device_clock.hpp"
#include "number_words.hpp"
#include "service_client.hpp"

namespace veycall {
namespace {

// What one answer says, whose 403 is refusal.
Heard heard(const Answer& answer, Finding refusal, Purpose purpose, const Mask& mask) {
    const Reply& reply = answer.reply;
    Heard heard;
    heard.signedFor = answer.signedFor;
    heard.connectTime = reply.connectTime;
    heard.finding = findingOf(reply, reply.status == 403 ? refusal : Finding::otherStatus, purpose);
    if (!reply.ok()) {
        heard.failure = mask.masked(reply.failure);
        heard.causeAt = reply.causeAt;
        heard.failureKind = reply.failureKind;
        heard.timedOut = reply.timedOut;
    }
    if (reply.progress < Progress::headed) return heard;
    heard.status = reply.status;
    heard.reason = capped(mask, reply.reason);
    heard.took = answer.took;
    if (reply.date) heard.date = capped(mask, *reply.date);
    heard.dateRepeated = reply.dateRepeated;
    heard.clockSkew = clockSkewOf(answer);
    if (reply.ok()) {
        heard.bytes = reply.body.size();
        heard.passCut = answer.body == JsonCheck::cut;
        if (answer.body && !heard.passCut) heard.bodyIsJson = answer.body == JsonCheck::json;
    }
    return heard;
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

Finding refusalOf(const Answer& answer) {
    const std::optional<std::int64_t> device = answer.deviceSecond;
    if (device && clocksExplainRefusal(*device, unixSecondOf(answer.reply.headAt), answer.signedFor))
        return Finding::refusedClock;
    const std::optional<std::int64_t> skew = clockSkewOf(answer);
    if (skew && *skew > -kSkewShown && *skew < kSkewShown) return Finding::refusedSigningText;
    return Finding::refusedEither;
}

std::optional<std::int64_t> clockSkewOf(const Answer& answer) {
    if (!answer.deviceSecond) return std::nullopt;
    return *answer.deviceSecond - unixSecondOf(answer.reply.headAt);
}

ServiceReport judge(const Answers& answers, const Service& service, int port, Purpose purpose, const Mask& mask,
                    bool deviceClock) {
    ServiceReport report;
    report.service = service.name;
    report.port = port;
    report.shownAddress = mask.masked(answers.first.reply.shownAddress);
    const Finding refusal = answers.first.reply.status == 403 ? refusalOf(answers.first) : Finding::otherStatus;
    report.first = heard(answers.first, refusal, purpose, mask);
    report.deviceClock = deviceClock;
    // Signed with the device's clock, a refusal is no longer the clocks'.
    if (answers.second) report.second = heard(*answers.second, Finding::refusedSigningText, purpose, mask);
    return report;
}

}  // namespace veycall
