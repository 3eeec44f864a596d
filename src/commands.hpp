// What both targets' command tables share: the command row, and the handler steps that every
// command takes (sign, build the body, post it, print the reply or the failure report).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "exchange.hpp"
#include "service_client.hpp"

namespace veycall {

// One row per command word of a target. The front end looks the word up (exact, case-sensitive),
// checks that the argument is there when the row takes one, and calls the handler with the row's
// path and the argument.
struct Command {
    std::string_view word;
    std::string_view path;
    bool takesArgument;
    int (*handler)(std::string_view path, std::string_view argument);  // returns the exit status
    std::string_view argumentName = {};  // what the argument is, in the help text's words
};

// Writes text, a message of the program's own (a report, the help text after a refusal), in one
// piece: to standard output, or to standard error under --raw (but for --doctor), so that standard
// output then carries the service's body alone.
void printMessage(std::string_view text);

// Writes one line of text and a newline as printMessage does, in one write.
void printLine(std::string_view line);

// With -v, writes "* " and text as one line to standard error; otherwise nothing.
void note(std::string_view text);

// With -v, notes that the time limit (--max-time) ran out.
void noteTimeOut();

// Masks every copy of magic (lowercase hexadecimal) in text with '*', in any letter case.
void maskMagic(std::string& text, std::string_view magic);

// The magic for target at the given Unix second. With -v, notes the second and sets trace to the
// trace of the exchange: each line after its mark on standard error, outside bytes escaped, the
// magic masked in any letter case.
std::string signRequest(Target target, Trace& trace, std::int64_t second);

// With --device-clock: when first is a complete 403 whose Date proves that the magic signed for
// signedFor was outside the services' 30 s window, whatever the delays, sends the request once
// more, signed for the device's second, on a new connection to the address that first reached,
// within limits. The second reply, or nothing when no resend was due or the time was up.
struct Resent {
    Reply reply;
    std::string magic;  // what it was signed with, to be masked wherever the reply echoes it
};
std::optional<Resent> resendWithDeviceClock(const Reply& first, std::int64_t signedFor, const Settings& where,
                                           std::string_view path, std::initializer_list<BodyMember> members,
                                           const ExchangeLimits& limits);

// The exit status of an exchange that ended as reply did, before anything is printed: a complete
// final head outside 2xx is kRefused whatever became of its body; then whether the request was
// written whole tells kNoCompleteReply from kNotDelivered; an address refused is kNotTaken.
int exchangeStatus(const Reply& reply);

// The handler steps: signs, builds the body from members, posts it to path with the current
// settings, and prints the reply or the failure report. Returns the exit status (exit_status.hpp).
int callService(std::string_view path, std::initializer_list<BodyMember> members);

}  // namespace veycall
