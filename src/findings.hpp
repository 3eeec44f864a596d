// What an answer says of a service's set-up, for the set-up check: its finding from the closed
// set, the fields of its report, and the lines a person reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages.hpp"
#include "reply.hpp"
#include "service.hpp"
#include "service_report.hpp"

namespace veycall {

// What was asked: of which service, on which port, signed for which second. Made with the members
// named.
struct Asked {
    const Service& service;
    int port;
    std::int64_t signedFor;    // the Unix second of the first request's magic
    Deadline runLimit;         // the run's time limit, which the pass over a body keeps too
    std::string prefix = {};   // what each line begins with: the service and where it was looked for
    bool command = false;      // a command's answer: no lines for a person, and a 404 is its own answer
    bool bothDefault = false;  // both services checked at their default ports
    bool deviceClock = false;  // --device-clock was given: the report tells whether a resend went
};

// Reads the answer to the request (took: how long the exchange took) into report: its finding,
// exit status and fields, and for the set-up check its lines, each after the prefix. Outside text
// is escaped and capped, and every magic that messages knows is masked.
void readAnswer(const Reply& reply, std::chrono::steady_clock::duration took, const Asked& asked,
                const Messages& messages, ServiceReport& report);

// Reads the answer to the request signed with the device's clock for deviceSecond
// (--device-clock) into report: its fields then describe that answer, which decides the exit
// status, and its device_clock tells the first; the set-up check gets one more line.
void readDeviceClockAnswer(const Reply& reply, std::chrono::steady_clock::duration took, std::int64_t deviceSecond,
                           const Asked& asked, const Messages& messages, ServiceReport& report);

}  // namespace veycall
