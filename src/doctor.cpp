#include "doctor.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "address.hpp"
#include "ask.hpp"
#include "command_table.hpp"
#include "exit_status.hpp"
#include "judge.hpp"
#include "number_words.hpp"
#include "text.hpp"

namespace veycall {
namespace {

// What each line about a service begins with: the service, and where it was looked for.
std::string prefixOf(const Service& service, std::string_view address, int port) {
    Address parts;
    std::string prefix(service.name);
    prefix += " ";
    if (addressProblem(address, parts).empty()) {
        prefix += parts.shown;
    } else {
        appendPrintable(prefix, address.substr(0, 200));
    }
    return prefix.append(":").append(std::to_string(port)).append(": ");
}

// How a line begins that says why no head came, for a finding of findingOf.
std::string_view noHeadLead(Finding finding) {
    if (finding == Finding::badAddress) return "bad address: ";
    if (finding == Finding::noReply) return "no reply: ";
    return finding == Finding::notSent ? "not sent: " : "no connection: ";
}

// One service's lines for a person, made from its answers and their findings: each begins with the
// service and where it was looked for, and holds no magic of the run.
class Lines {
public:
    Lines(const Service& service, int port, bool bothDefault, std::string_view address, const Mask& mask)
        : service_(service),
          port_(port),
          bothDefault_(bothDefault),
          prefix_(prefixOf(service, address, port)),
          mask_(mask) {}

    // What the first answer says, whose finding is finding.
    void first(const Answer& answer, Finding finding) {
        const Reply& reply = answer.reply;
        if (reply.connectTime) say("connected in " + inTime(*reply.connectTime));
        if (reply.progress < Progress::headed) return noHead(reply, finding);
        headed(answer);
        clock(reply);
        if (reply.status == 403) refusal(finding);
        if (finding == Finding::notThisService) say(notThisService());
    }

    // The line on the answer to the request signed with the device's clock.
    void second(const Reply& reply, Finding finding) {
        std::string line = "with the device's clock: ";
        if (reply.progress >= Progress::headed) {
            line += "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason);
        } else {
            line.append(noHeadLead(finding)).append(reply.cause());
        }
        say(line);
    }

    std::vector<std::string> take() { return std::move(lines_); }

private:
    void say(std::string_view text) { lines_.push_back(mask_.masked(prefix_ + std::string(text))); }

    // Outside text as a line shows it: masked, capped and escaped.
    std::string shown(std::string_view text) const {
        std::string out;
        appendPrintable(out, capped(mask_, text));
        return out;
    }

    // No final head came: the address was not taken, no connection was made, the request did not
    // go out whole, or no reply came to it.
    void noHead(const Reply& reply, Finding finding) {
        std::string line = std::string(noHeadLead(finding)).append(reply.cause());
        if (finding == Finding::notSent && reply.timedOut) {
            line += " (the time limit ran out before the request went out)";
        } else if (finding == Finding::noConnection && reply.timedOut) {
            line += " (the time limit ran out before a connection was made)";
        } else if (finding == Finding::noConnection && reply.cause().ends_with("Connection refused")) {
            line += " (is the service running, and on this port?)";
        }
        say(line);
    }

    // A final head came; its body may not have.
    void headed(const Answer& answer) {
        const Reply& reply = answer.reply;
        std::string line =
            "HTTP " + std::to_string(reply.status) + " " + shown(reply.reason) + " in " + inTime(answer.took);
        if (reply.ok()) {
            say(line + ", " + std::to_string(reply.body.size()) + (reply.body.size() == 1 ? " byte" : " bytes"));
            if (answer.body != JsonCheck::cut)
                say(answer.body == JsonCheck::json ? "the body is JSON" : "the body is not JSON");
            return;
        }
        say(line);
        const std::string_view cause = reply.cause();
        say(std::string(cause.starts_with("the reply is larger") ? "its body was not read: " : "its body did not end: ")
                .append(cause));
    }

    // What the reply's Date says of the device's clock against this machine's.
    void clock(const Reply& reply) {
        if (!reply.date) return say("no Date header: the device's clock cannot be compared with this machine's");
        if (reply.dateRepeated) return say("more than one Date header: the device's clock cannot be read");
        const std::optional<std::int64_t> skew = clockSkewOf(reply);
        if (!skew) return say("the Date header \"" + shown(*reply.date) + "\" cannot be read");
        const std::int64_t apart = *skew < 0 ? -*skew : *skew;
        if (apart < kSkewShown) return say("the device's clock agrees with this machine's (within 5 s)");
        say("the device's clock is " + skewInWords(*skew) + " this machine's");
    }

    // What a refusal (403) comes from, as its finding says.
    void refusal(Finding finding) {
        const std::string clock =
            "the magic is signed with this machine's clock, and the device's clock (or its NTP) needs fixing";
        const std::string texts = "the signing texts of this build and the device may differ (the build setting " +
                                  std::string(service_.setting) + ")";
        if (finding == Finding::refusedClock) {
            say("refused (403): " + clock + "; until it is, --device-clock signs with the device's clock");
        } else if (finding == Finding::refusedSigningText) {
            say("refused (403): " + texts);
        } else {
            say("refused (403): either " + clock + ", or " + texts);
        }
    }

    std::string notThisService() const {
        std::string text = "this port answers, but not as " + std::string(service_.what) + ": ";
        if (bothDefault_) return text + "something else holds port " + std::to_string(port_);
        if (service_.target == Target::upgrade) return text + "try leaving out -u, or the upgrade service's port";
        return text + "try -u, or the package-manager service's port";
    }

    const Service& service_;
    int port_;
    bool bothDefault_;
    std::string prefix_;
    const Mask& mask_;
    std::vector<std::string> lines_;
};

// Where one service is looked for.
struct Looked {
    const Service& service;
    int port;
};

}  // namespace

ServiceReport setUpReport(const Service& service, int port, bool bothDefault, const Answers& answers,
                          std::string_view address, const Mask& mask) {
    ServiceReport report = judge(answers, service, port, Purpose::setUpCheck, mask);
    report.address = mask.masked(address);
    Lines lines(service, port, bothDefault, address, mask);
    const bool resent = report.deviceClock && report.deviceClock->resent;
    lines.first(answers.first, resent ? *report.deviceClock->firstFinding : *report.finding);
    if (answers.second) lines.second(answers.second->reply, *report.finding);
    report.lines = lines.take();
    return report;
}

int doctor(const Settings& settings, const AskRules& rules, Output& output, std::optional<BothPorts> both,
           bool& delivered) {
    const std::vector<Looked> looked = both ? std::vector<Looked>{{kVeyipk, both->veyipk}, {kUpgrade, both->upgrade}}
                                            : std::vector<Looked>{{serviceOf(settings.target), settings.serverPort}};
    std::vector<Question> questions;
    for (const Looked& one : looked)
        questions.push_back({one.service,
                             {settings.serverAddr, one.port},
                             findCommand(commandsFor(one.service.target), one.service.setupWord)->path});
    AskRules own = rules;
    own.setUpBounds = true;
    own.passOverBody = true;
    const std::vector<Answers> answers = ask(questions, own, output, delivered);
    std::vector<ServiceReport> reports;
    for (std::size_t i = 0; i < looked.size(); ++i) {
        reports.push_back(setUpReport(looked[i].service, looked[i].port, both.has_value(), answers[i],
                                      settings.serverAddr, output.mask()));
    }
    // The first service, in the order checked, that did not answer 2xx decides; when all did, the
    // last one, with the report's printing.
    const auto deciding = std::find_if(reports.begin(), reports.end(),
                                       [](const ServiceReport& report) { return statusOf(report.finding) != kDone; });
    const ServiceReport& decided = deciding == reports.end() ? reports.back() : *deciding;
    const bool whole = output.setUp(reports, deciding == reports.end());
    return exitStatusOf(decided.progress, decided.answeredStatus, whole);
}

}  // namespace veycall
