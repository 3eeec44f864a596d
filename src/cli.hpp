// Command-line front end: the help text, dispatch, and the run of one invocation, which owns its
// settings, its mask, its answers and its output.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "answers.hpp"
#include "commands.hpp"
#include "mask.hpp"
#include "options.hpp"
#include "output.hpp"

namespace veycall {

// What one invocation is to do, decided from its arguments before anything is sent.
struct Dispatch {
    enum class What {
        help,     // print the help text
        version,  // print the version line
        message,  // print message (a command-line error)
        command,  // call command's handler with argument
        doctor,   // check the set-up (--doctor)
    };
    What what;
    int status;  // the exit status, unless a command is called (its handler decides)
    std::string_view message = {};
    std::vector<std::string> notes = {};  // for -v: why the run was refused, or what it did not take
    const Command* command = nullptr;
    std::string_view argument = {};
    bool bothServices = false;  // --doctor checks both services at their default ports
};

// Parses the options of args into `into` and finds the command, checking its argument.
Dispatch dispatch(std::span<const std::string_view> args, Settings& into);

// One invocation: its settings, the mask of the magics it signs, its answers (whether a request
// of it went out whole or was answered, which the report of a failure that escaped asks, is read
// from them), and its output.
class Run {
public:
    // Handles the invocation with the process arguments, under the time limit of --max-time;
    // returns the exit status (exit_status.hpp).
    int operator()(std::span<const std::string_view> args);

    // Reports the exception being handled as one line, where messages go (call it in a catch
    // block), and returns the exit status it leaves: whether a request went out decides.
    int reportEscaped();

private:
    Output& output();
    int perform(const Dispatch& what, Output& output);

    Settings settings_;
    Mask mask_;
    std::vector<Answers> asked_;
    std::optional<Output> output_;
};

}  // namespace veycall
