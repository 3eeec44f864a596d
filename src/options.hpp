// The option table and its parser: the leading options of a command line, their values, and the
// -v notes on option words that do not mean what they seem to.
#pragma once

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings.hpp"

namespace veycall {

// The line that refuses a command line that is not of the form the help text gives.
inline constexpr std::string_view kArgumentFormatError = "argument format error, use help to get usage";

// How option parsing ended.
enum class OptionsEnd {
    command,       // rest holds the remaining arguments (fewer than two: no command word)
    help,          // the help option
    version,       // the version option
    missingValue,  // an option that takes a value stands last
    badPort,       // the port is not an integer from 1 to 65535
    badMaxTime,    // the time bound is not a number of seconds from 0.001 to 2592000
};

// One row per option: every reader of options (the parser, the scan for the options that count
// anywhere, the notes, the completion and manual-page tests) reads this table.
struct Option {
    std::string_view spelling;    // the word an argument is compared with
    std::string_view alias = {};  // a second spelling, compared whole, or empty
    bool byPrefix = false;        // spelling also matches a longer word that begins with it ("-port")
    // What the option's value is, for -v ("a port, a whole number from 1 to 65535"); empty for an
    // option that takes none. A value is always the next argument, whatever it looks like.
    std::string_view value = {};
    // Sets the option, with its value, in the settings; false when the value is refused.
    bool (*apply)(std::string_view value, Settings& into) = nullptr;
    OptionsEnd refusal = OptionsEnd::command;  // what a refused value ends the parse with
    std::string_view refusalLine = {};         // and the line that says so
    OptionsEnd ends = OptionsEnd::command;     // help or version: the option ends the run there
    bool countsAnywhere = false;               // set wherever it stands among the leading options, even after a refusal
    // A long form that a user may write in its place ("--port"), which -v answers, with a word that
    // stands for the value in the answer.
    std::string_view lookAlike = {};
    std::string_view placeholder = {};
};

extern const std::array<Option, 11> kOptions;

struct ParsedOptions {
    OptionsEnd end = OptionsEnd::command;
    // The arguments after the options, starting with the one just before the command word (or
    // the program path), so that the command word stands at index 1 and its argument at index 2.
    std::span<const std::string_view> rest = {};
    bool portGiven = false;  // "-p" was given (serverPort is no default)
    // The line that refuses the command line, when an option or its value was refused.
    std::string_view refusalLine = {};
    // For -v, in order: option words read by their prefix, then why a value was refused.
    std::vector<std::string> notes = {};
};

// Applies the leading options of args (args[0] is the program path) to into. Stops at the first
// argument that is not an option, or at the first option that ends the run.
ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into);

// Sets the options that count anywhere (-v, --raw, --doctor, --json) in into wherever they stand among the
// leading options of args, skipping option values (in "-a -v", "-v" is the address), so that they
// count even when an option before them ends the run.
void scanLeadingFlags(std::span<const std::string_view> args, Settings& into);

// Seconds as given to "--max-time": digits with an optional fraction, from 0.001 to 2592000;
// false, leaving bound as it was, for any other text.
bool parseMaxTime(std::string_view text, std::chrono::nanoseconds& bound);

// Whether word is one of the options, as the parser would read it in front of the command word.
bool isOption(std::string_view word);

// For -v, when word (where the command word stands) looks like a long option with its value
// joined or spelt as elsewhere ("--max-time=5", "--port"): that options take their value as the
// next word. Empty for any other word.
std::string longOptionNote(std::string_view word);

// Whether have reaches need; when it does not, the caller reports an argument format error.
bool checkMustArg(std::size_t need, std::size_t have);

}  // namespace veycall
