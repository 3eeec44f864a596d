// What a service's answers say, as the set-up check's lines and the --json documents report it:
// one record an answer, made by the judge from the answers alone.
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

// What one answer said. Outside text (the reason phrase, the Date, the failure report) is held
// as sent, with every magic masked, the reason and the Date capped too; the JSON writer makes it
// valid text and the lines make it printable.
struct Heard {
    Finding finding = Finding::badAddress;
    std::int64_t signedFor = 0;                                      // the Unix second its magic was signed for
    std::optional<std::chrono::steady_clock::duration> connectTime;  // once a connection was made
    // From a final head on: its status, its reason phrase, how long the exchange took, and its
    // Date: as sent, whether there were more, and the device's clock minus this machine's when the
    // head came, in seconds, when the one Date reads.
    std::optional<unsigned> status;
    std::optional<std::string> reason;
    std::optional<std::chrono::steady_clock::duration> took;
    std::optional<std::string> date;
    bool dateRepeated = false;
    std::optional<std::int64_t> clockSkew;
    // A complete body: its size and what the pass over it found (none without a pass); passCut
    // when the time limit ended the pass before it could tell.
    std::optional<std::size_t> bytes;
    std::optional<bool> bodyIsJson;
    bool passCut = false;
    // Without a complete reply: the failure report, where its cause begins, its kind, and whether
    // the time limit ended the exchange.
    std::string failure;
    std::size_t causeAt = 0;
    FailureKind failureKind = FailureKind::other;
    bool timedOut = false;

    std::string_view cause() const { return std::string_view(failure).substr(causeAt); }
};

// What the answers to one question of a service say.
struct ServiceReport {
    std::string_view command;             // a command's document: its word; empty for the set-up check
    std::optional<std::string> argument;  // and its argument as given, masked
    std::string_view service;             // "veyipk" or "upgrade"
    std::string address;                  // as given, masked
    std::string shownAddress;             // as the exchange took it apart, masked, for the lines; empty when not taken
    int port = 0;
    Heard first;
    // Under --device-clock (deviceClock): the answer to the request signed with the device's
    // clock, when the clocks explained the first one's refusal. It decides the exit status.
    bool deviceClock = false;
    std::optional<Heard> second;
    // The set-up check's lines for a person, as printed without --json; a command's failure report.
    std::vector<std::string> lines;

    const Heard& decided() const { return second ? *second : first; }
    bool connected() const { return first.connectTime || (second && second->connectTime); }
    // How long connecting took, for the last answer that connected.
    std::optional<std::chrono::steady_clock::duration> connectTime() const {
        return second && second->connectTime ? second->connectTime : first.connectTime;
    }
};

}  // namespace veycall
