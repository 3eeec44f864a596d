#include "doctor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address.hpp"
#include "device_clock.hpp"
#include "doctor_report.hpp"
#include "exchange.hpp"
#include "exit_status.hpp"
#include "http_date.hpp"
#include "streams.hpp"
#include "text.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr auto kConnectLimit = seconds(5);
constexpr auto kExchangeLimit = seconds(10);
// A skew from here on is reported; over the longer one it alone explains a refusal (the services
// take a magic of a second within 30 s of their clock).
constexpr std::int64_t kSkewShown = 5;
constexpr std::int64_t kSkewRefused = 30;

struct Service {
    Target target;
    std::string_view name;     // how report lines name it
    std::string_view path;     // its read-only request
    std::string_view setting;  // the build setting of its signing text
    std::string_view what;     // in words
};

constexpr Service kVeyipk{Target::veyipk, "veyipk", "/veyipkSvr/list", "VEYCALL_VEYIPK_SIGN_KEY",
                          "the package-manager service"};
constexpr Service kUpgrade{Target::upgrade, "upgrade", "/upgSvr/getTime", "VEYCALL_UPGRADE_SIGN_KEY",
                           "the upgrade service"};

// The finding that a reply names, a 403 being refusal (what the clocks say of it is told apart
// where they are compared).
std::string_view findingOf(const Reply& reply, std::string_view refusal) {
    if (reply.progress == Progress::notTaken) return "bad-address";
    if (reply.progress < Progress::headed) {
        if (reply.delivered()) return "no-reply";
        return reply.timedOut || reply.connectTime ? "not-sent" : "no-connection";
    }
    if (reply.status / 100 == 2) return reply.ok() ? "healthy" : "incomplete-reply";
    if (reply.status == 403) return refusal;
    return reply.status == 404 ? "not-this-service" : "other-status";
}

// How a line begins that says why no head came, for a finding of findingOf.
std::string_view noHeadLead(std::string_view finding) {
    if (finding == "no-reply") return "no reply: ";
    return finding == "not-sent" ? "not sent: " : "no connection: ";
}

// The longest outside text a line shows, as other reports do.
constexpr std::size_t kMaxOutside = 200;

// One service: its request, and what its reply says, as lines and as a report.
class Check {
public:
    Check(const Service& service, const Settings& settings, Messages& messages, int port, bool bothDefault)
        : service_(service),
          settings_(settings),
          messages_(messages),
          where_{settings.serverAddr, port},
          bothDefault_(bothDefault) {
        Address address;
        const std::string problem = addressProblem(settings.serverAddr, address);
        report_.service = service.name;
        report_.address = settings.serverAddr;
        report_.port = port;
        prefix_.assign(service.name).append(" ");
        prefix_ += problem.empty() ? address.shown : shown(settings.serverAddr);
        prefix_.append(":").append(std::to_string(port)).append(": ");
    }

    // Sends the request and tells what came of it; the report holds the finding and its status.
    ServiceReport run() {
        Trace trace;
        const std::int64_t signedFor = unixSecondsNow();
        magic_ = signRequest(messages_, service_.target, trace, signedFor);
        const ExchangeLimits limits = ownLimits();
        const auto started = Clock::now();
        const Reply reply = request(where_, service_.path, requestBody(magic_, {}), limits, trace);
        const auto took = Clock::now() - started;
        decidedBy(reply);
        if (reply.timedOut) messages_.noteTimeOut();
        if (reply.progress < Progress::headed) {
            noAnswer(reply);
        } else {
            report_.exchangeMs = roundedMs(took);
            answer(reply, inTime(took));
        }
        if (settings_.deviceClock) {
            if (std::optional<Resent> again = resendWithDeviceClock(reply, signedFor, messages_, where_,
                                                                    service_.target, service_.path, {}, ownLimits())) {
                secondAnswer(again->reply, again->magic);
            }
        }
        return std::move(report_);
    }

private:
    // 5 s to connect and 10 s for the exchange, within --max-time.
    ExchangeLimits ownLimits() const {
        ExchangeLimits limits;
        limits.connectLimit = kConnectLimit;
        limits.deadline = earliest(settings_.deadline, Clock::now() + kExchangeLimit);
        return limits;
    }

    // The answer that the service's exit status follows.
    void decidedBy(const Reply& reply) {
        report_.reached = reply.progress;
        report_.answeredStatus = reply.status;
        report_.exitStatus = exitStatusOf(reply.progress, reply.status, true);
    }

    // The answer to the request signed with the device's clock, which the service's status follows.
    void secondAnswer(const Reply& reply, const std::string& magic) {
        deviceMagic_ = magic;
        // Signed with the device's clock, a refusal is no longer the clocks'.
        decidedBy(reply);
        ServiceReport::DeviceClock second{std::nullopt, findingOf(reply, "refused-signing-text"), report_.exitStatus};
        std::string line = "with the device's clock: ";
        if (reply.progress >= Progress::headed) {
            second.status = reply.status;
            line += "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason);
        } else {
            line.append(noHeadLead(second.finding)).append(reply.cause());
        }
        say(line);
        report_.deviceClock = second;
    }

    void say(const std::string& finding) {
        std::string line = prefix_ + finding;
        if (!settings_.json) messages_.line(line);
        report_.lines.push_back(std::move(line));
    }

    // Outside text as a line shows it: the magic masked in any letter case, capped, escaped.
    std::string shown(std::string_view text) const {
        std::string out;
        appendPrintable(out, masked(text));
        return out;
    }
    std::string masked(std::string_view text) const {
        std::string copy(text);
        if (!magic_.empty()) maskMagic(copy, magic_);
        if (!deviceMagic_.empty()) maskMagic(copy, deviceMagic_);
        if (copy.size() > kMaxOutside) copy.resize(kMaxOutside);
        return copy;
    }

    // No final head came: the address was refused, no connection was made, the request did not go
    // out whole, or no reply came to it.
    void noAnswer(const Reply& reply) {
        if (reply.connectTime) {
            report_.connected = true;
            report_.connectMs = roundedMs(*reply.connectTime);
            say("connected in " + inTime(*reply.connectTime));
        }
        report_.finding = findingOf(reply, {});
        std::string line = std::string(noHeadLead(report_.finding)).append(reply.cause());
        if (report_.finding == "not-sent" && reply.timedOut) {
            line += " (the time limit ran out before the request went out)";
        } else if (report_.finding == "no-connection" && reply.cause().ends_with("Connection refused")) {
            line += " (is the service running, and on this port?)";
        }
        say(line);
    }

    // A final head came; its body may not have.
    void answer(const Reply& reply, const std::string& took) {
        report_.connected = true;
        report_.connectMs = roundedMs(*reply.connectTime);
        report_.status = reply.status;
        report_.reason = masked(reply.reason);
        say("connected in " + inTime(*reply.connectTime));
        std::string line = "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason) + " in " + took;
        if (reply.ok()) {
            report_.bytes = reply.body.size();
            report_.bodyIsJson = isJson(reply.body);
            say(line + ", " + std::to_string(reply.body.size()) + (reply.body.size() == 1 ? " byte" : " bytes"));
            say(*report_.bodyIsJson ? "the body is JSON" : "the body is not JSON");
        } else {
            say(line);
            const std::string_view cause = reply.cause();
            say(std::string(cause.starts_with("the reply is larger") ? "its body was not read: "
                                                                     : "its body did not end: ")
                    .append(cause));
        }
        report_.clockSkew = clock(reply);
        report_.finding = findingOf(reply, reply.status == 403 ? explainRefusal(report_.clockSkew) : "");
        if (report_.finding == "not-this-service") say(notThisService());
    }

    std::string notThisService() const {
        std::string text = "this port answers, but not as " + std::string(service_.what) + ": ";
        if (bothDefault_) return text + "something else holds port " + std::to_string(where_.port);
        if (service_.target == Target::upgrade) return text + "try leaving out -u, or the upgrade service's port";
        return text + "try -u, or the package-manager service's port";
    }

    // Compares the reply's Date with this machine's clock when the head arrived; device minus here.
    std::optional<std::int64_t> clock(const Reply& reply) {
        if (!reply.date) {
            say("no Date header: the device's clock cannot be compared with this machine's");
            return std::nullopt;
        }
        const std::int64_t now = unixSecondOf(reply.headAt);
        const std::optional<std::int64_t> device = parseHttpDate(*reply.date, now);
        if (!device) {
            say("the Date header \"" + shown(*reply.date) + "\" cannot be read");
            return std::nullopt;
        }
        const std::int64_t skew = *device - now;
        const std::int64_t apart = skew < 0 ? -skew : skew;
        if (apart < kSkewShown) {
            say("the device's clock agrees with this machine's (within 5 s)");
        } else {
            say("the device's clock is " + inWords(apart) + (skew < 0 ? " behind" : " ahead of") + " this machine's");
        }
        return skew;
    }

    // Says what a refusal (403) comes from, by the clocks; its finding.
    std::string_view explainRefusal(const std::optional<std::int64_t>& skew) {
        const std::string clock =
            "the magic is signed with this machine's clock, and the device's clock (or its NTP) needs fixing";
        const std::string texts = "the signing texts of this build and the device may differ (the build setting " +
                                  std::string(service_.setting) + ")";
        const std::int64_t apart = skew ? (*skew < 0 ? -*skew : *skew) : -1;
        if (apart > kSkewRefused) {
            say("refused (403): " + clock + "; until it is, --device-clock signs with the device's clock");
            return "refused-clock";
        }
        if (skew && apart < kSkewShown) {
            say("refused (403): " + texts);
            return "refused-signing-text";
        }
        say("refused (403): either " + clock + ", or " + texts);
        return "refused-either";
    }

    const Service& service_;
    const Settings& settings_;
    Messages& messages_;
    ServiceAddress where_;
    bool bothDefault_;
    std::string prefix_;
    std::string magic_;
    std::string deviceMagic_;
    ServiceReport report_;
};

}  // namespace

int doctor(const Settings& settings, Messages& messages, bool both) {
    std::vector<ServiceReport> reports;
    if (both) {
        reports.push_back(Check(kVeyipk, settings, messages, kVeyipkPort, true).run());
        reports.push_back(Check(kUpgrade, settings, messages, kUpgradePort, true).run());
    } else {
        const Service& service = settings.target == Target::upgrade ? kUpgrade : kVeyipk;
        reports.push_back(Check(service, settings, messages, settings.serverPort, false).run());
    }
    // The first service, in the order checked, that did not answer 2xx decides; when all did, the
    // last one, with the report's printing.
    const auto deciding = std::find_if(reports.begin(), reports.end(),
                                       [](const ServiceReport& report) { return report.exitStatus != kDone; });
    const ServiceReport& decided = deciding == reports.end() ? reports.back() : *deciding;
    if (settings.json) writeOutLine(reportJson(reports, deciding == reports.end()), "\n", settings.deadline);
    return exitStatusOf(decided.reached, decided.answeredStatus, outputState() == StreamState::open);
}

}  // namespace veycall
