// --doctor: checks a whole set-up at once and says why a device may not take commands: a service
// that is not running or not on that port, a port that answers as something else, a clock far
// from this machine's, or signing texts that differ.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ask.hpp"
#include "service.hpp"
#include "service_report.hpp"

namespace veycall {

// One service to check, and the port where it is looked for.
struct Looked {
    const Service& service;
    int port;
};

// Checks each service at address, in order: one signed read-only request each (list, get_time),
// asked as asking says (the set-up check's rules: its own bounds, and the pass over the body).
// Writes one line per finding, each beginning with the service and where it was looked for, or the
// document. Returns 0 when every checked service answered 2xx and the report was written whole,
// else the exit status of the first that did not answer 2xx, in the order checked, as a command's
// answer would give it (5 when all did but the report could not be written).
int doctor(std::string_view address, std::span<const Looked> services, const Asking& asking);

// The lines for a person of a service's report, made from the report alone, each beginning with
// the service and where it was looked for. both: both services were checked (at their default
// ports).
std::vector<std::string> setUpLines(const ServiceReport& report, const Service& service, bool both);

}  // namespace veycall
