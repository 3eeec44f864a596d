// Asking a service: each request of the run signed for its second, sent, and under --device-clock
// sent once more, signed with the device's clock, when the clocks explain its refusal. The one
// place where a request is signed or sent, and where each magic is masked from then on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "answers.hpp"
#include "exchange_limits.hpp"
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

// How the run asks: within its time limit; for the set-up check, within its own bounds too (5 s
// to connect and 10 s for the exchange); under --device-clock; and whether a complete body gets
// the pass that tells whether it is JSON, within the time limit.
struct AskRules {
    Deadline deadline;
    bool setUpBounds = false;
    bool deviceClock = false;
    bool passOverBody = false;
};

// Asks every question in order and returns what each got. Every line of the run waits until the
// last magic the run will send is signed: with more than one question, everything the run writes
// of its own is held until all are asked; under --device-clock, the reply heads of the trace wait
// for the resend's magic. A time-out is noted as its exchange ends. delivered becomes true once a
// request has gone out whole or been answered.
std::vector<Answers> ask(std::span<const Question> questions, const AskRules& rules, Output& output, bool& delivered);

// The second request of --device-clock: the device's second it is signed for, and its magic.
struct Resend {
    std::int64_t second;
    std::string magic;
};

// After first, a request signed for signedFor: when first is a complete 403 that the clocks
// explain, by the rule, and the time limit has not run out, the resend signed for the device's
// second, its magic masked from then on. Nothing otherwise, and for a complete 403, -v says why
// not. It releases the trace held back for the first answer once the resend's magic is masked.
std::optional<Resend> resendFor(const Reply& first, std::int64_t signedFor, const Deadline& deadline, Output& output,
                                Target target);

}  // namespace veycall
