#include "doctor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// One service: its request, then what its answer says, as lines and as a report.
class Check {
public:
    Check(const Service& service, const Settings& settings, Messages& messages, int port, bool bothDefault)
        : settings_(settings),
          messages_(messages),
          where_{settings.serverAddr, port},
          asked_{service,
                 port,
                 bothDefault,
                 0,
                 prefixOf(service, settings.serverAddr, port),
                 false,
                 settings.deviceClock} {
        report_.service = service.name;
        report_.address = settings.serverAddr;
        report_.port = port;
    }

    // Sends the request and tells what came of it; the report holds the finding and its status.
    ServiceReport run() {
        const Service& service = asked_.service;
        asked_.signedFor = unixSecondsNow();
        const std::string magic = signRequest(messages_, service.target, asked_.signedFor);
        // A refusal's head may guess the magic of the device's second: it waits for the resend's.
        if (settings_.deviceClock) messages_.holdTrace();
        const auto started = Clock::now();
        const Reply reply = request(where_, service.path, requestBody(magic, {}), ownLimits(), messages_.trace());
        const auto took = Clock::now() - started;
        if (reply.timedOut) messages_.noteTimeOut();
        std::optional<Resend> resend;
        if (settings_.deviceClock) resend = resendFor(reply, asked_.signedFor, messages_, service.target);
        readAnswer(reply, took, asked_, messages_, report_);
        printNewLines();
        if (resend) {
            const auto again = Clock::now();
            const Reply second = request(where_, service.path, requestBody(resend->magic, {}), ownLimits(),
                                         messages_.trace(), reply.reached);
            readDeviceClockAnswer(second, Clock::now() - again, resend->second, asked_, messages_, report_);
            printNewLines();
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

    void printNewLines() {
        for (; printed_ < report_.lines.size(); ++printed_) {
            if (!settings_.json) messages_.line(report_.lines[printed_]);
        }
    }

    const Settings& settings_;
    Messages& messages_;
    ServiceAddress where_;
    Asked asked_;
    ServiceReport report_;
    std::size_t printed_ = 0;
};

}  // namespace

int doctor(const Settings& settings, Messages& messages, bool both) {
    std::vector<ServiceReport> reports;
    if (both) {
        reports.push_back(Check(serviceOf(Target::veyipk), settings, messages, kVeyipkPort, true).run());
        reports.push_back(Check(serviceOf(Target::upgrade), settings, messages, kUpgradePort, true).run());
    } else {
        reports.push_back(Check(serviceOf(settings.target), settings, messages, settings.serverPort, false).run());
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
