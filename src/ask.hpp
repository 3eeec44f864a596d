// Asking a service: each request of the run signed for its second, sent, and under --device-clock
// sent once more, signed with the device's clock, when the clocks explain its refusal. The one
// place where a request is signed or sent, and where each magic is masked from then on.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "answers.hpp"
#include "exchange_limits.hpp"
#include "mask.hpp"
#include "output.hpp"
#include "service.hpp"
#include "service_client.hpp"

namespace veycall {

// One request to make: to which service, where, at which path, and the body's members after the
// magic (they live as long as the call that makes the request).
struct Question {
    const Service& service;
    ServiceAddress where;
    std::string_view path;
    std::initializer_list<BodyMember> members = {};
};

// The set-up check's own bounds on each exchange, inside the run's time limit: 5 s to connect,
// 10 s for the whole exchange.
struct ExchangeBounds {
    std::chrono::steady_clock::duration connect;
    std::chrono::steady_clock::duration exchange;
};
inline constexpr ExchangeBounds kSetUpBounds{std::chrono::seconds(5), std::chrono::seconds(10)};

// How the run asks: within its time limit (the run's own, not a copy); within bounds of its own
// on each exchange, when it has them; under --device-clock; and whether a complete body gets the
// pass that tells whether it is JSON, within the time limit.
struct AskRules {
    const Deadline& deadline;
    std::optional<ExchangeBounds> bounds = std::nullopt;
    bool deviceClock = false;
    bool passOverBody = false;
};

// What a run asks with: its rules, the mask that each magic it signs joins (the run's, which its
// judge and its writer read), where it writes its notes and trace, and where each answer is kept
// from the moment its exchange ends, so that whether a request went out is read from the answers.
struct Asking {
    const AskRules& rules;
    Mask& mask;
    Output& output;
    std::vector<Answers>& asked;
};

// Asks every question in order and returns what each got, kept in asking.asked. Every line of the
// run waits until the last magic the run will send is signed: with more than one question,
// everything the run writes of its own is held until all are asked; under --device-clock, the
// reply heads of the trace wait for the resend's magic. A time-out is noted as its exchange ends.
std::span<const Answers> ask(std::span<const Question> questions, const Asking& asking);

// What --device-clock makes of a first answer: the device's second that the command goes again
// signed for, when the answer is a complete 403 that the clocks explain by the rule (its second:
// the Date's, plus the whole seconds from the head to now); and the note for -v that says why it
// goes again, or for a complete 403 why not (empty for any other answer).
struct Resend {
    std::optional<std::int64_t> second;
    std::string note;
};
Resend resendFor(const Answer& first, std::chrono::system_clock::time_point now);

}  // namespace veycall
