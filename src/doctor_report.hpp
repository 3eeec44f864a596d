// What --doctor found of one service, and how it is told: lines for a person, or one JSON document.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange.hpp"

namespace veycall {

// What one service's check found. Outside text (the reason phrase, the address) is held as sent,
// with the magic already masked and capped; the JSON writer makes it valid text.
struct ServiceReport {
    std::string_view service;  // "veyipk" or "upgrade"
    std::string address;
    int port = 0;
    bool connected = false;
    std::optional<double> connectMs;
    std::optional<unsigned> status;
    std::optional<std::string> reason;
    std::optional<double> exchangeMs;
    std::optional<std::size_t> bytes;
    std::optional<bool> bodyIsJson;
    std::optional<std::int64_t> clockSkew;  // seconds, the device minus this machine
    std::string_view finding;               // one of the closed set that the manual page lists
    int exitStatus = 0;
    // How far the answer that decides the exit status got, and its HTTP status.
    Progress reached = Progress::notTaken;
    unsigned answeredStatus = 0;
    // With --device-clock, after a refusal that the clocks explain: the second answer.
    struct DeviceClock {
        std::optional<unsigned> status;
        std::string_view finding;
        int exitStatus = 0;
    };
    std::optional<DeviceClock> deviceClock;
    std::vector<std::string> lines;  // the person's lines, as printed without --json
};

// Whether text is JSON, by a SAX pass that welcomes every event.
bool isJson(std::string_view text);

// A duration in milliseconds, rounded to three significant figures.
double roundedMs(std::chrono::steady_clock::duration duration);

// A duration for a person, to three significant figures: "0.0512 ms", "12.3 ms", "1.23 s".
std::string inTime(std::chrono::steady_clock::duration duration);

// A number of seconds in its two largest units, rounded to the smaller one, which is left out when
// it is 0: "2 h 1 min", "20571 d 4 h", "1 d", "7 s".
std::string inWords(std::int64_t total);

// The --doctor --json document: healthy, then the services in the order checked.
std::string reportJson(const std::vector<ServiceReport>& services, bool healthy);

}  // namespace veycall
