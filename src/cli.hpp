// Command-line front end: options, help text, dispatch, and the package-manager commands.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "commands.hpp"

namespace veycall {

// The package-manager target's commands. Each handler sends "magic", and "package" holding the
// argument when the row takes one.
extern const std::array<Command, 12> kPackageCommands;

// How option parsing ended.
enum class OptionsEnd {
    command,       // rest holds the remaining arguments (fewer than two: no command word)
    help,          // "-h" or "--help"
    version,       // "--version"
    missingValue,  // "-p", "-a" or "--max-time" without a value
    badPort,       // "-p" value not an integer from 1 to 65535
    badMaxTime,    // "--max-time" value not a number of seconds from 0.001 to 2592000
};

struct ParsedOptions {
    OptionsEnd end;
    // The arguments after the options, starting with the one just before the command word (or
    // the program path), so that the command word stands at index 1 and its argument at index 2.
    std::span<const std::string_view> rest;
    std::string_view option = {};  // the option that ended the run, as written ("-port", say)
    std::string_view value = {};   // and the value it refused
    bool portGiven = false;        // "-p" was given (serverPort is no default)
};


// Applies the leading options of args (args[0] is the program path) to into. Stops at the first
// argument that is not an option, or at the first option that ends the run.
ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into);

// Whether "-v" or "--verbose" stands among the leading options of args, skipping option values
// (in "-a -v", "-v" is the address), so that it counts wherever it stands.
bool verboseAmongOptions(std::span<const std::string_view> args);

// Whether have reaches need; when it does not, the caller reports an argument format error.
bool checkMustArg(std::size_t need, std::size_t have);

// Writes the help text to standard output.
void help();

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
    std::string note = {};  // with -v, why the run was refused
    const Command* command = nullptr;
    std::string_view argument = {};
    std::string_view unknownWord = {};  // a command word that the target does not have
    bool bothServices = false;          // --doctor checks both services at their default ports
};

// Parses the options of args into `into` and finds the command, checking its argument.
Dispatch dispatch(std::span<const std::string_view> args, Settings& into);

// Handles one invocation with the process arguments, under the time limit of --max-time;
// returns the exit status.
int run(std::span<const std::string_view> args);

// Reports the exception being handled as one line on standard output (call it in a catch block).
void reportEscaped();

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
