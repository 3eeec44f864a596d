// Command-line front end: options, help text, dispatch, and the package-manager commands.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "commands.hpp"
#include "options.hpp"

namespace veycall {

// The package-manager target's commands. Each handler sends "magic", and "package" holding the
// argument when the row takes one.
extern const std::array<Command, 12> kPackageCommands;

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
    bool bothServices = false;          // --doctor checks both services at their default ports
};

// Parses the options of args into `into` and finds the command, checking its argument.
Dispatch dispatch(std::span<const std::string_view> args, Settings& into);

// Handles one invocation with the process arguments, under the time limit of --max-time;
// returns the exit status (exit_status.hpp).
int run(std::span<const std::string_view> args);

// Reports the exception being handled as one line, where reports go (call it in a catch block).
void reportEscaped();

// The exit status after an exception escaped: whether a request had been written whole decides.
int escapedStatus();

// Package-manager handlers.
int list(std::string_view path, std::string_view);
int info(std::string_view path, std::string_view package);
int update(std::string_view path, std::string_view);
int install(std::string_view path, std::string_view package);
int installUrl(std::string_view path, std::string_view url);
int uninstall(std::string_view path, std::string_view package);
int blacklistShow(std::string_view path, std::string_view);
int blacklistAdd(std::string_view path, std::string_view package);
int blacklistDel(std::string_view path, std::string_view package);
int blacklistClear(std::string_view path, std::string_view);
int start(std::string_view path, std::string_view package);
int stop(std::string_view path, std::string_view package);

}  // namespace veycall
