// The option parser: the leading options of a command line, their values, and the -v notes on
// option words that do not mean what they seem to.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service_client.hpp"

namespace veycall {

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
    OptionsEnd end = OptionsEnd::command;
    // The arguments after the options, starting with the one just before the command word (or
    // the program path), so that the command word stands at index 1 and its argument at index 2.
    std::span<const std::string_view> rest = {};
    std::string_view option = {};  // the option that ended the run, as written ("-port", say)
    std::string_view value = {};   // and the value it refused
    bool portGiven = false;        // "-p" was given (serverPort is no default)
    // For -v, in order: option words read by their prefix, then why a value was refused.
    std::vector<std::string> notes = {};
};

// Applies the leading options of args (args[0] is the program path) to into. Stops at the first
// argument that is not an option, or at the first option that ends the run.
ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into);

// Sets -v, --raw and --doctor in into wherever they stand among the leading options of args,
// skipping option values (in "-a -v", "-v" is the address), so that they count even when an
// option before them ends the run.
void scanLeadingFlags(std::span<const std::string_view> args, Settings& into);

// Whether word is one of the options, as the parser would read it in front of the command word.
bool isOption(std::string_view word);

// For -v, when word (where the command word stands) looks like a long option with its value
// joined or spelt as elsewhere ("--max-time=5", "--port"): that options take their value as the
// next word. Empty for any other word.
std::string longOptionNote(std::string_view word);

// Whether have reaches need; when it does not, the caller reports an argument format error.
bool checkMustArg(std::size_t need, std::size_t have);

}  // namespace veycall
