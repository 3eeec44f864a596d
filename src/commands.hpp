// The command row and what a handler is called with, and the road every command takes: ask the
// service (ask.hpp signs and sends), judge its answers, write them in the run's form.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "ask.hpp"
#include "output.hpp"
#include "service_client.hpp"
#include "service_report.hpp"

namespace veycall {

struct Command;

// What a handler is called with: its row, the argument as given (when the row takes one), the
// service and where it is, and how the run asks.
struct Call {
    const Command& command;
    std::optional<std::string_view> argument;
    const Service& service;
    ServiceAddress where;
    const Asking& asking;
};

// One row per command word (command_rows.def says what each field holds). The front end looks the
// word up in its target's rows, checks that the argument is there when the row takes one, and
// calls the handler.
struct Command {
    Target target;
    std::string_view word;
    std::string_view path;
    std::string_view argument;         // what the argument is, in the help text's words; empty: none
    std::string_view member;           // the body member that carries it
    int (*handler)(const Call& call);  // returns the exit status
    std::string_view usage;            // the help text's left column
    std::string_view help;             // and its description

    constexpr bool takesArgument() const { return !argument.empty(); }
};

// The handler of most rows: sends the row's member holding the argument, or no member for a row
// that takes no argument.
int sendArgument(const Call& call);

// The handler steps: asks the service at the call's path with a body of members, judges the
// answers, and writes what they say in the run's form (the reply, the failure report, or the
// command's document). Returns the exit status (exit_status.hpp).
int callService(const Call& call, std::initializer_list<BodyMember> members);

// What the answers to the call say, as its document reports them: the judge's report with the
// command, its argument and the address; lines holds the failure report when the deciding answer
// is not complete.
ServiceReport commandReport(const Call& call, const Answers& answers);

}  // namespace veycall
