// What one service's answer says, as the set-up check and a command under --json report it, and
// how its numbers are said to a person.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finding.hpp"
#include "reply.hpp"

namespace veycall {

// What an answer said of one service. Outside text (the reason phrase, the address, the argument)
// is held as sent, with every magic masked and capped; the JSON writer makes it valid text.
struct ServiceReport {
    std::string_view command;             // a command's document: its word; empty for the set-up check
    std::optional<std::string> argument;  // and its argument as given
    std::string_view service;             // "veyipk" or "upgrade"
    std::string address;
    int port = 0;
    bool connected = false;
    std::optional<double> connectMs;
    // What the answer that decided the exit status said; a resend's answer starts it anew.
    struct Decided {
        std::optional<unsigned> status;
        std::optional<std::string> reason;
        std::optional<double> exchangeMs;
        std::optional<std::size_t> bytes;
        std::optional<bool> bodyIsJson;
        bool passCut = false;                   // the time limit ended the pass over the body before it could tell
        std::optional<std::int64_t> clockSkew;  // seconds, the device minus this machine
    };
    Decided decided;
    std::optional<Finding> finding;          // once the answer is read; its row gives the exit status
    Progress progress = Progress::notTaken;  // how far that answer's exchange got
    unsigned answeredStatus = 0;             // its HTTP status, 0 without a final head
    // With --device-clock: whether the command went again, and what the first answer was.
    struct DeviceClock {
        bool resent = false;
        std::optional<unsigned> firstStatus;
        std::optional<Finding> firstFinding;
        std::optional<std::int64_t> deviceSecond;  // the Unix second the second request was signed for
    };
    std::optional<DeviceClock> deviceClock;
    // The set-up check's lines for a person, as printed without --json; a command's failure report.
    std::vector<std::string> lines;
};

}  // namespace veycall
