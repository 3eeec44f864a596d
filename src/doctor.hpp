// --doctor: checks a whole set-up at once and says why a device may not take commands: a service
// that is not running or not on that port, a port that answers as something else, a clock far
// from this machine's, or signing texts that differ.
#pragma once

#include <optional>
#include <string_view>

#include "ask.hpp"
#include "mask.hpp"
#include "output.hpp"
#include "service_report.hpp"
#include "settings.hpp"

namespace veycall {

// The ports at which the check of both services looks for each: their default ports.
struct BothPorts {
    int veyipk = kVeyipkPort;
    int upgrade = kUpgradePort;
};

// Checks the package-manager service and the upgrade service at their ports when both is given,
// else the service that settings point at: one signed read-only request each (list,
// get_time), asked as rules say, with 5 s to connect and 10 s for the exchange. Writes one line per
// finding, each beginning with the service and where it was looked for, or the document.
// Returns 0 when every checked service answered 2xx and the report was written whole, else the exit
// status of the first that did not answer 2xx, in the order checked, as a command's exchange would
// give it (5 when all did but the report could not be written).
// delivered becomes true once a request has gone out whole or been answered.
int doctor(const Settings& settings, const AskRules& rules, Output& output, std::optional<BothPorts> both,
           bool& delivered);

// What the answers of service, looked for at address and port, say: its report, with the lines for
// a person, each beginning with the service and where it was looked for. bothDefault: both services
// were looked for at their default ports.
ServiceReport setUpReport(const Service& service, int port, bool bothDefault, const Answers& answers,
                          std::string_view address, const Mask& mask);

}  // namespace veycall
