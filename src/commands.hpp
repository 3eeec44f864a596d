// What both targets' command tables share: the command row, and the handler steps that every
// command takes (sign, build the body, post it, print the reply or the failure report).
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "messages.hpp"
#include "service_client.hpp"
#include "settings.hpp"

namespace veycall {

// What a handler is called with beside its argument: its row's word and path, the argument as given
// (for the --json document), the run's settings and its messages, and where it says that a request
// went out whole or was answered (a command may then have been carried out).
struct Call {
    std::string_view word;
    std::string_view path;
    std::optional<std::string_view> argument;
    const Settings& settings;
    Messages& messages;
    bool& delivered;
};

// One row per command word of a target. The front end looks the word up (exact, case-sensitive),
// checks that the argument is there when the row takes one, and calls the handler with the row's
// path and the argument.
struct Command {
    std::string_view word;
    std::string_view path;
    bool takesArgument;
    int (*handler)(const Call& call, std::string_view argument);  // returns the exit status
    std::string_view argumentName = {};                           // what the argument is, in the help text's words
};

// The handler steps: signs, builds the body from members, posts it to the call's path with its
// settings, and prints the reply or the failure report, or with --json the command's document.
// Returns the exit status (exit_status.hpp).
int callService(const Call& call, std::initializer_list<BodyMember> members);

}  // namespace veycall
