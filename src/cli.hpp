// Command-line front end: options, help text, dispatch, and the package-manager commands.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "service_client.hpp"

namespace veycall {

// One row per command word of a target. main looks the word up (exact, case-sensitive), checks
// that the argument is there when the row takes one, and calls the handler with the row's path.
struct Command {
    std::string_view word;
    std::string_view path;
    bool takesArgument;
    int (*handler)(std::string_view path, std::string_view argument);  // returns the exit status
};

// The package-manager target's commands. Each handler sends "magic", and "package" holding the
// argument when the row takes one.
extern const std::array<Command, 12> kPackageCommands;

// How option parsing ended.
enum class OptionsEnd {
    command,       // rest holds the remaining arguments (fewer than two: no command word)
    help,          // "-h" or "--help"
    version,       // "--version"
    missingValue,  // "-p" or "-a" without a value
    badPort,       // "-p" value not an integer from 1 to 65535
};

struct ParsedOptions {
    OptionsEnd end;
    // The arguments after the options, starting with the one just before the command word (or
    // the program path), so that the command word stands at index 1 and its argument at index 2.
    std::span<const std::string_view> rest;
};

// Applies the leading options of args (args[0] is the program path) to into. Stops at the first
// argument that is not an option, or at the first option that ends the run.
ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into);

// Whether have reaches need; when it does not, the caller reports an argument format error.
bool checkMustArg(std::size_t need, std::size_t have);

// Writes one line of text and a newline to standard output.
void printLine(std::string_view line);

// Writes the help text to standard output.
void help();

// The common handler steps: signs, builds the body from members, posts it to path on the current
// settings, and prints the indented reply or the failure report. Returns the exit status: 1 when
// the exchange failed or the reply's status is not 2xx.
int callService(std::string_view path, std::initializer_list<BodyMember> members);

// What one invocation is to do, decided from its arguments before anything is sent.
struct Dispatch {
    enum class What {
        help,     // print the help text
        version,  // print the version line
        message,  // print message (a command-line error)
        command,  // call command's handler with argument
    };
    What what;
    int status;  // the exit status, unless a command is called (its handler decides)
    std::string_view message = {};
    const Command* command = nullptr;
    std::string_view argument = {};
};

// Parses the options of args into `into` and finds the command, checking its argument.
Dispatch dispatch(std::span<const std::string_view> args, Settings& into);

// Handles one invocation with the process arguments; returns the exit status.
int run(std::span<const std::string_view> args);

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
