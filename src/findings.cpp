#include "findings.hpp"

#include <optional>

#include "device_clock.hpp"
#include "exit_status.hpp"
#include "http_date.hpp"
#include "json_sax.hpp"
#include "number_words.hpp"
#include "text.hpp"

namespace veycall {
namespace {

// A skew from here on is reported; below it, the clocks agree.
constexpr std::int64_t kSkewShown = 5;
// The longest outside text a line shows, as other reports do.
constexpr std::size_t kMaxOutside = 200;

// The finding that a reply names, a 403 being refusal (what the clocks say of it is told apart
// where they are compared). A command's 404 is the service's own answer ("no package X").
Finding findingOf(const Reply& reply, Finding refusal, bool command) {
    if (reply.progress == Progress::notTaken) return Finding::badAddress;
    if (reply.progress < Progress::headed) {
        if (reply.delivered()) return Finding::noReply;
        return reply.progress == Progress::connected ? Finding::notSent : Finding::noConnection;
    }
    if (reply.status / 100 == 2) return reply.ok() ? Finding::healthy : Finding::incompleteReply;
    if (reply.status == 403) return refusal;
    return reply.status == 404 && !command ? Finding::notThisService : Finding::otherStatus;
}

// How a line begins that says why no head came, for a finding of findingOf.
std::string_view noHeadLead(std::optional<Finding> finding) {
    if (finding == Finding::badAddress) return "bad address: ";
    if (finding == Finding::noReply) return "no reply: ";
    return finding == Finding::notSent ? "not sent: " : "no connection: ";
}

// Reads one answer into a report, line by line.
class Reader {
public:
    Reader(const Asked& asked, const Messages& messages, ServiceReport& report)
        : asked_(asked), messages_(messages), report_(report) {}

    // The answer that the service's exit status follows.
    void decidedBy(const Reply& reply) {
        report_.progress = reply.progress;
        report_.answeredStatus = reply.status;
    }

    void found(Finding finding) { report_.finding = finding; }

    void say(std::string_view text) {
        if (!asked_.command && !quiet_) report_.lines.push_back(messages_.masked(asked_.prefix + std::string(text)));
    }
    // Reads on without lines, or with them again.
    void quiet(bool quiet) { quiet_ = quiet; }

    // Outside text as the report holds it: every magic masked, capped.
    std::string masked(std::string_view text) const {
        std::string copy = messages_.masked(text);
        if (copy.size() > kMaxOutside) copy.resize(kMaxOutside);
        return copy;
    }
    // And as a line shows it: escaped too.
    std::string shown(std::string_view text) const {
        std::string out;
        appendPrintable(out, masked(text));
        return out;
    }

    void connected(const Reply& reply) {
        report_.connected = true;
        report_.connectMs = roundedMs(*reply.connectTime);
        say("connected in " + inTime(*reply.connectTime));
    }

    // No final head came: the address was not taken, no connection was made, the request did not
    // go out whole, or no reply came to it.
    void noAnswer(const Reply& reply) {
        if (reply.connectTime) connected(reply);
        found(findingOf(reply, Finding::otherStatus, asked_.command));
        std::string line = std::string(noHeadLead(report_.finding)).append(reply.cause());
        if (report_.finding == Finding::notSent && reply.timedOut) {
            line += " (the time limit ran out before the request went out)";
        } else if (report_.finding == Finding::noConnection && reply.timedOut) {
            line += " (the time limit ran out before a connection was made)";
        } else if (report_.finding == Finding::noConnection && reply.cause().ends_with("Connection refused")) {
            line += " (is the service running, and on this port?)";
        }
        say(line);
    }

    // A final head came; its body may not have. refusal: the finding of a 403, when the clocks do not
    // tell it.
    void answer(const Reply& reply, std::chrono::steady_clock::duration took,
                std::optional<Finding> refusal = std::nullopt) {
        connected(reply);
        report_.decided.status = reply.status;
        report_.decided.reason = masked(reply.reason);
        report_.decided.exchangeMs = roundedMs(took);
        std::string line = "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason) + " in " + inTime(took);
        if (reply.ok()) {
            report_.decided.bytes = reply.body.size();
            say(line + ", " + std::to_string(reply.body.size()) + (reply.body.size() == 1 ? " byte" : " bytes"));
            const JsonCheck body = checkJson(reply.body, asked_.runLimit);
            report_.decided.passCut = body == JsonCheck::cut;
            if (!report_.decided.passCut) {
                report_.decided.bodyIsJson = body == JsonCheck::json;
                say(*report_.decided.bodyIsJson ? "the body is JSON" : "the body is not JSON");
            }
        } else {
            say(line);
            const std::string_view cause = reply.cause();
            say(std::string(cause.starts_with("the reply is larger") ? "its body was not read: "
                                                                     : "its body did not end: ")
                    .append(cause));
        }
        report_.decided.clockSkew = clock(reply);
        const Finding refused = reply.status != 403 ? Finding::otherStatus : refusal ? *refusal : explainRefusal(reply);
        found(findingOf(reply, refused, asked_.command));
        if (report_.finding == Finding::notThisService) say(notThisService());
    }

    // The line on the answer to the request signed with the device's clock.
    void secondAnswerLine(const Reply& reply) {
        std::string line = "with the device's clock: ";
        if (reply.progress >= Progress::headed) {
            line += "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason);
        } else {
            line.append(noHeadLead(report_.finding)).append(reply.cause());
        }
        say(line);
    }

private:
    std::string notThisService() const {
        std::string text = "this port answers, but not as " + std::string(asked_.service.what) + ": ";
        if (asked_.bothDefault) return text + "something else holds port " + std::to_string(asked_.port);
        if (asked_.service.target == Target::upgrade) return text + "try leaving out -u, or the upgrade service's port";
        return text + "try -u, or the package-manager service's port";
    }

    // Compares the reply's Date with this machine's clock when the head arrived; device minus here.
    std::optional<std::int64_t> clock(const Reply& reply) {
        if (!reply.date) {
            say("no Date header: the device's clock cannot be compared with this machine's");
            return std::nullopt;
        }
        if (reply.dateRepeated) {
            say("more than one Date header: the device's clock cannot be read");
            return std::nullopt;
        }
        const std::optional<std::int64_t> device = deviceSecondOf(reply);
        if (!device) {
            say("the Date header \"" + shown(*reply.date) + "\" cannot be read");
            return std::nullopt;
        }
        const std::int64_t skew = *device - unixSecondOf(reply.headAt);
        const std::int64_t apart = skew < 0 ? -skew : skew;
        if (apart < kSkewShown) {
            say("the device's clock agrees with this machine's (within 5 s)");
        } else {
            say("the device's clock is " + inWords(apart) + (skew < 0 ? " behind" : " ahead of") + " this machine's");
        }
        return skew;
    }

    // Says what a refusal (403) comes from, by the clocks, as --device-clock judges them; its finding.
    Finding explainRefusal(const Reply& reply) {
        const std::string clock =
            "the magic is signed with this machine's clock, and the device's clock (or its NTP) needs fixing";
        const std::string texts = "the signing texts of this build and the device may differ (the build setting " +
                                  std::string(asked_.service.setting) + ")";
        const std::optional<std::int64_t> device = deviceSecondOf(reply);
        if (device && clocksExplainRefusal(*device, unixSecondOf(reply.headAt), asked_.signedFor)) {
            say("refused (403): " + clock + "; until it is, --device-clock signs with the device's clock");
            return Finding::refusedClock;
        }
        const std::optional<std::int64_t>& skew = report_.decided.clockSkew;
        if (skew && *skew > -kSkewShown && *skew < kSkewShown) {
            say("refused (403): " + texts);
            return Finding::refusedSigningText;
        }
        say("refused (403): either " + clock + ", or " + texts);
        return Finding::refusedEither;
    }

    const Asked& asked_;
    const Messages& messages_;
    ServiceReport& report_;
    bool quiet_ = false;
};

}  // namespace

void readAnswer(const Reply& reply, std::chrono::steady_clock::duration took, const Asked& asked,
                const Messages& messages, ServiceReport& report) {
    Reader reader(asked, messages, report);
    reader.decidedBy(reply);
    if (reply.progress < Progress::headed) {
        reader.noAnswer(reply);
    } else {
        reader.answer(reply, took);
    }
    if (asked.deviceClock)
        report.deviceClock = ServiceReport::DeviceClock{false, report.decided.status, report.finding, {}};
}

void readDeviceClockAnswer(const Reply& reply, std::chrono::steady_clock::duration took, std::int64_t deviceSecond,
                           const Asked& asked, const Messages& messages, ServiceReport& report) {
    const ServiceReport::DeviceClock first{true, report.decided.status, report.finding, deviceSecond};
    report.decided = {};
    Reader reader(asked, messages, report);
    reader.quiet(true);
    reader.decidedBy(reply);
    if (reply.progress < Progress::headed) {
        reader.noAnswer(reply);
    } else {
        // Signed with the device's clock, a refusal is no longer the clocks'.
        reader.answer(reply, took, Finding::refusedSigningText);
    }
    reader.quiet(false);
    reader.secondAnswerLine(reply);
    report.deviceClock = first;
}

}  // namespace veycall
