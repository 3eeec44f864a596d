#include "doctor.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ask.hpp"
#include "command_table.hpp"
#include "exit_status.hpp"
#include "judge.hpp"
#include "number_words.hpp"
#include "text.hpp"

namespace veycall {
namespace {

// What each line about a service begins with: the service, and where it was looked for: the
// address as the exchange took it apart, or as given when it was not taken.
std::string prefixOf(const ServiceReport& report) {
    std::string prefix(report.service);
    prefix += " ";
    if (!report.shownAddress.empty()) {
        prefix += report.shownAddress;
    } else {
        appendPrintable(prefix, std::string_view(report.address).substr(0, kMaxOutside));
    }
    return prefix.append(":").append(std::to_string(report.port)).append(": ");
}

// How a line begins that says why no head came, for a finding of findingOf.
std::string_view noHeadLead(Finding finding) {
    if (finding == Finding::badAddress) return "bad address: ";
    if (finding == Finding::noReply) return "no reply: ";
    return finding == Finding::notSent ? "not sent: " : "no connection: ";
}

// One service's lines for a person, made from its report alone: each begins with the service and
// where it was looked for, and holds no magic of the run.
class Lines {
public:
    Lines(const ServiceReport& report, const Service& service, bool both)
        : service_(service), port_(report.port), both_(both), prefix_(prefixOf(report)) {}

    // What the first answer says.
    void first(const Heard& heard) {
        if (heard.connectTime) say("connected in " + inTime(*heard.connectTime));
        if (!heard.status) return noHead(heard);
        headed(heard);
        clock(heard);
        if (*heard.status == 403) refusal(heard.finding);
        if (heard.finding == Finding::notThisService) say(notThisService());
    }

    // The line on the answer to the request signed with the device's clock.
    void second(const Heard& heard) {
        std::string line = "with the device's clock: ";
        if (heard.status) {
            line += "HTTP " + std::to_string(*heard.status) + " " + shown(*heard.reason);
        } else {
            line.append(noHeadLead(heard.finding)).append(heard.cause());
        }
        say(line);
    }

    std::vector<std::string> take() { return std::move(lines_); }

private:
    void say(std::string_view text) { lines_.push_back(prefix_ + std::string(text)); }

    // Outside text as a line shows it: escaped (the report holds it masked and capped).
    static std::string shown(std::string_view text) {
        std::string out;
        appendPrintable(out, text);
        return out;
    }

    // No final head came: the address was not taken, no connection was made, the request did not
    // go out whole, or no reply came to it.
    void noHead(const Heard& heard) {
        std::string line = std::string(noHeadLead(heard.finding)).append(heard.cause());
        if (heard.finding == Finding::notSent && heard.timedOut) {
            line += " (the time limit ran out before the request went out)";
        } else if (heard.finding == Finding::noConnection && heard.timedOut) {
            line += " (the time limit ran out before a connection was made)";
        } else if (heard.finding == Finding::noConnection && heard.failureKind == FailureKind::connectionRefused) {
            line += " (is the service running, and on this port?)";
        }
        say(line);
    }

    // A final head came; its body may not have.
    void headed(const Heard& heard) {
        std::string line = "HTTP " + std::to_string(*heard.status) + " " + shown(*heard.reason) + " in " +
                           inTime(heard.took.value_or(std::chrono::steady_clock::duration{}));
        if (heard.bytes) {
            say(line + ", " + std::to_string(*heard.bytes) + (*heard.bytes == 1 ? " byte" : " bytes"));
            if (!heard.passCut) say(heard.bodyIsJson == true ? "the body is JSON" : "the body is not JSON");
            return;
        }
        say(line);
        say(std::string(heard.failureKind == FailureKind::tooLarge ? "its body was not read: "
                                                                   : "its body did not end: ")
                .append(heard.cause()));
    }

    // What the reply's Date says of the device's clock against this machine's.
    void clock(const Heard& heard) {
        if (!heard.date) return say("no Date header: the device's clock cannot be compared with this machine's");
        if (heard.dateRepeated) return say("more than one Date header: the device's clock cannot be read");
        if (!heard.clockSkew) return say("the Date header \"" + shown(*heard.date) + "\" cannot be read");
        const std::int64_t skew = *heard.clockSkew;
        if ((skew < 0 ? -skew : skew) < kSkewShown) {
            return say("the device's clock agrees with this machine's (within " + std::to_string(kSkewShown) + " s)");
        }
        say("the device's clock is " + skewInWords(skew) + " this machine's");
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
        if (both_) return text + "something else holds port " + std::to_string(port_);
        if (service_.target == Target::upgrade) return text + "try leaving out -u, or the upgrade service's port";
        return text + "try -u, or the package-manager service's port";
    }

    const Service& service_;
    int port_;
    bool both_;
    std::string prefix_;
    std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> setUpLines(const ServiceReport& report, const Service& service, bool both) {
    Lines lines(report, service, both);
    lines.first(report.first);
    if (report.second) lines.second(*report.second);
    return lines.take();
}

int doctor(std::string_view address, std::span<const Looked> services, const Asking& asking) {
    std::vector<Question> questions;
    for (const Looked& one : services) {
        questions.push_back({one.service,
                             {address, one.port},
                             findCommand(commandsFor(one.service.target), one.service.setupWord)->path});
    }
    const std::span<const Answers> answers = ask(questions, asking);
    std::vector<ServiceReport> reports;
    for (std::size_t i = 0; i < services.size(); ++i) {
        ServiceReport& report = reports.emplace_back(judge(answers[i], services[i].service, services[i].port,
                                                           Purpose::setUpCheck, asking.mask, asking.rules.deviceClock));
        report.address = asking.mask.masked(address);
        report.lines = setUpLines(report, services[i].service, services.size() > 1);
    }
    // The first service, in the order checked, that did not answer 2xx decides; when all did, the
    // last one, with the report's printing.
    const auto deciding = std::find_if(reports.begin(), reports.end(), [](const ServiceReport& report) {
        return statusOf(report.decided().finding) != kDone;
    });
    const ServiceReport& decided = deciding == reports.end() ? reports.back() : *deciding;
    const bool whole = asking.output.setUp(reports, deciding == reports.end());
    return exitStatusOf(decided.decided().finding, whole);
}

}  // namespace veycall
