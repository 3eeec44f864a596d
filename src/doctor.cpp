#include "doctor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "address.hpp"
#include "device_clock.hpp"
#include "exchange.hpp"
#include "exit_status.hpp"
#include "findings.hpp"
#include "report_json.hpp"
#include "service_report.hpp"
#include "signing.hpp"
#include "streams.hpp"
#include "text.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kExchangeLimit = std::chrono::seconds(10);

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

// One service: its request (and with --device-clock its resend), then what its answers say, as
// lines and as a report. Asking and judging are apart, so that the check of both services judges
// the first only once every magic of the run is known.
class Check {
public:
    Check(const Service& service, const Settings& settings, Messages& messages, int port, bool bothDefault,
          bool& delivered)
        : settings_(settings),
          messages_(messages),
          delivered_(delivered),
          where_{settings.serverAddr, port},
          asked_{.service = service,
                 .port = port,
                 .signedFor = 0,
                 .runLimit = settings.deadline,
                 .prefix = prefixOf(service, settings.serverAddr, port),
                 .bothDefault = bothDefault,
                 .deviceClock = settings.deviceClock} {
        report_.service = service.name;
        report_.port = port;
    }

    // Sends the request and, when the clocks explain its refusal under --device-clock, the resend.
    void ask() {
        const Service& service = asked_.service;
        asked_.signedFor = unixSecondsNow();
        const std::string magic = signRequest(messages_, service.target, asked_.signedFor);
        // A refusal's head may guess the magic of the device's second: it waits for the resend's.
        if (settings_.deviceClock) messages_.holdTrace();
        const auto started = Clock::now();
        first_ = request(where_, service.setupPath, requestBody(magic, {}), ownLimits(), messages_.trace());
        delivered_ = delivered_ || first_.delivered();
        firstTook_ = Clock::now() - started;
        if (first_.timedOut) messages_.noteTimeOut();
        if (settings_.deviceClock) resend_ = resendFor(first_, asked_.signedFor, messages_, service.target);
    }

    // The resend, when one is due.
    void askAgain() {
        if (!resend_) return;
        const auto again = Clock::now();
        second_ = request(where_, asked_.service.setupPath, requestBody(resend_->magic, {}), ownLimits(),
                          messages_.trace(), first_.connectedTo);
        delivered_ = delivered_ || second_.delivered();
        secondTook_ = Clock::now() - again;
    }

    // What the first answer says, and then the resend's.
    void judgeFirst() { readAnswer(first_, firstTook_, asked_, messages_, report_); }
    void judgeAgain() {
        if (resend_) readDeviceClockAnswer(second_, secondTook_, resend_->second, asked_, messages_, report_);
    }

    // Whether the time limit cut the pass over a body: then the report cannot be told whole.
    bool cut() const { return report_.decided.passCut; }

    // Prints the lines not printed yet, unless the time limit cut the pass over a body or --json
    // was given.
    void printNewLines() {
        if (cut()) return;
        for (; printed_ < report_.lines.size(); ++printed_) {
            if (!settings_.json) messages_.line(report_.lines[printed_]);
        }
    }

    // The report, every magic of the run masked in it.
    ServiceReport report() {
        report_.address = messages_.masked(settings_.serverAddr);
        return std::move(report_);
    }

private:
    // 5 s to connect and 10 s for the exchange, within --max-time.
    ExchangeLimits ownLimits() const {
        return {earliest(settings_.deadline, Clock::now() + kExchangeLimit), kConnectLimit};
    }

    const Settings& settings_;
    Messages& messages_;
    bool& delivered_;
    ServiceAddress where_;
    Asked asked_;
    Reply first_;
    Clock::duration firstTook_ = {};
    std::optional<Resend> resend_;
    Reply second_;
    Clock::duration secondTook_ = {};
    ServiceReport report_;
    std::size_t printed_ = 0;
};

// One service: asked, judged and printed, its first answer's lines before the resend goes.
ServiceReport checkOne(const Service& service, const Settings& settings, Messages& messages, bool& delivered) {
    Check check(service, settings, messages, settings.serverPort, false, delivered);
    check.ask();
    check.judgeFirst();
    check.printNewLines();
    check.askAgain();
    check.judgeAgain();
    check.printNewLines();
    return check.report();
}

// Both services at their default ports. A reply of the first may guess a magic that only the
// second's requests sign: nothing about either goes out, and neither is judged, until both have
// been asked.
std::vector<ServiceReport> checkBoth(const Settings& settings, Messages& messages, const BothPorts& ports,
                                     bool& delivered) {
    Check checks[] = {{serviceOf(Target::veyipk), settings, messages, ports.veyipk, true, delivered},
                      {serviceOf(Target::upgrade), settings, messages, ports.upgrade, true, delivered}};
    messages.holdAll();
    for (Check& check : checks) {
        check.ask();
        check.askAgain();
    }
    for (Check& check : checks) {
        check.judgeFirst();
        check.judgeAgain();
    }
    // When the time limit cut the pass over a body, no line of either goes out.
    const bool cut = std::any_of(std::begin(checks), std::end(checks), [](const Check& check) { return check.cut(); });
    std::vector<ServiceReport> reports;
    for (Check& check : checks) {
        if (!cut) check.printNewLines();
        reports.push_back(check.report());
    }
    messages.releaseAll();
    return reports;
}

}  // namespace

int doctor(const Settings& settings, Messages& messages, std::optional<BothPorts> both, bool& delivered) {
    std::vector<ServiceReport> reports =
        both ? checkBoth(settings, messages, *both, delivered)
             : std::vector{checkOne(serviceOf(settings.target), settings, messages, delivered)};
    // The first service, in the order checked, that did not answer 2xx decides; when all did, the
    // last one, with the report's printing.
    const auto deciding = std::find_if(reports.begin(), reports.end(),
                                       [](const ServiceReport& report) { return statusOf(report.finding) != kDone; });
    const ServiceReport& decided = deciding == reports.end() ? reports.back() : *deciding;
    // The time limit ended the pass over a body: the report cannot say what it was, and goes no further.
    if (std::any_of(reports.begin(), reports.end(),
                    [](const ServiceReport& report) { return report.decided.passCut; })) {
        messages.noteTimeOut();
        return exitStatusOf(decided.progress, decided.answeredStatus, false);
    }
    if (settings.json) writeOutLine(reportJson(reports, deciding == reports.end()), "\n", settings.deadline);
    return exitStatusOf(decided.progress, decided.answeredStatus, outputState() == StreamState::open);
}

}  // namespace veycall
