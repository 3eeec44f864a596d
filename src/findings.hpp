// What an answer says of a service's set-up, for the set-up check: its finding from the closed
// set, the fields of its report, and the lines a person reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "doctor_report.hpp"
#include "exchange.hpp"
#include "messages.hpp"
#include "service_client.hpp"

namespace veycall {

// A service that the set-up check knows.
struct Service {
    Target target;
    std::string_view name;     // how report lines name it
    std::string_view path;     // its read-only request
    std::string_view setting;  // the build setting of its signing text
    std::string_view what;     // in words
};

// What the check asked: of which service, on which port, signed for which second.
struct Asked {
    const Service& service;
    int port;
    bool bothDefault;        // both services checked at their default ports
    std::int64_t signedFor;  // the Unix second of the first request's magic
    std::string prefix;      // what each line begins with: the service and where it was looked for
};

// Reads the answer to the check's request (took: how long the exchange took) into report: its
// finding, exit status and fields, and its lines, each after the prefix. Outside text is escaped
// and capped, and every magic that messages knows is masked.
void readAnswer(const Reply& reply, std::chrono::steady_clock::duration took, const Asked& asked,
                const Messages& messages, ServiceReport& report);

// Reads the answer to the request signed with the device's clock (--device-clock) into report,
// whose exit status then follows it.
void readDeviceClockAnswer(const Reply& reply, const Asked& asked, const Messages& messages, ServiceReport& report);

}  // namespace veycall
