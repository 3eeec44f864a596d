/*
 * Reads the options before the command word, driven by the table kOptions. handleOptions finds the
 * row for each argument, takes the next word if the row has a value, and calls the row's apply,
 * which writes into Settings. A refusal, or an option such as --version, ends the parse early, and
 * ParsedOptions carries the outcome and the notes. scanLeadingFlags walks the same words but sets
 * just the flags that count anywhere.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "text.hpp"

namespace veycall {
namespace {

// A port as given to "-p": base-10, 32 bits at most, an optional sign, nothing around the digits.
bool parsePort(std::string_view text, int& port) {
    // std::from_chars takes a minus but no plus, so one plus is removed by hand; without the
    // second test "+-5" would reach it as a signed number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return false;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses "80x", the error code a number past 32 bits; port keeps its old value
    // on refusal.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

// The longest bound that "--max-time" takes: 30 days.
constexpr std::chrono::seconds kLongestMaxTime{2592000};

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool parseMaxTime(std::string_view text, std::chrono::nanoseconds& bound) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // Digits are needed on both sides of a dot, so ".5" and "5." are refused.
    if (!allDigits(whole) || (dot != std::string_view::npos && !allDigits(fraction))) return false;
    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    // Bounding the seconds here keeps the sum below well within 64 bits of nanoseconds.
    if (ec != std::errc() || seconds > kLongestMaxTime.count()) return false;
    std::int64_t nanos = 0;
    // Pads or cuts the fraction to nine digits: "5" gives 500,000,000 and "001" gives 1,000,000,
    // the shortest bound accepted.
    for (std::size_t k = 0; k < 9; ++k) nanos = nanos * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
    // Digits past the ninth still count where they would tip the value over the longest bound.
    const bool beyondNanos = fraction.size() > 9 && fraction.substr(9).find_first_not_of('0') != std::string_view::npos;
    const std::chrono::nanoseconds value = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
    // "2592000" passes and "2592000.0000000001" does not, though both give the same value.
    if (value < std::chrono::milliseconds(1) || value > kLongestMaxTime || (value == kLongestMaxTime && beyondNanos)) {
        return false;
    }
    bound = value;
    return true;
}

namespace {

// Since 0 is refused as a port, handleOptions can read a serverPort of 0 as no port given.
bool setPort(std::string_view value, Settings& into) { return parsePort(value, into.serverPort); }
bool setAddress(std::string_view value, Settings& into) {
    into.serverAddr = value;
    return true;
}
// The bound counts from the moment the option is read.
bool setMaxTime(std::string_view value, Settings& into) {
    std::chrono::nanoseconds bound{};
    if (!parseMaxTime(value, bound)) return false;
    into.deadline = deadlineAfter(bound);
    return true;
}
bool setUpgrade(std::string_view, Settings& into) {
    into.target = Target::upgrade;
    return true;
}
template <bool Settings::*flag>
bool setFlag(std::string_view, Settings& into) {
    into.*flag = true;
    return true;
}

}  // namespace

// Invariants: no spelling matches two rows; the rows read by prefix are short options, so that no
// long option begins with one.
const std::array<Option, 11> kOptions{{
    {.spelling = "-a",
     .byPrefix = true,
     .value = "an address or host name",
     .apply = setAddress,
     .lookAlike = "--address",
     .placeholder = "address"},
    {.spelling = "-p",
     .byPrefix = true,
     .value = "a port, a whole number from 1 to 65535",
     .apply = setPort,
     .refusal = OptionsEnd::badPort,
     .refusalLine = "port error",
     .lookAlike = "--port",
     .placeholder = "port"},
    {.spelling = "-u", .byPrefix = true, .apply = setUpgrade},
    {.spelling = "-h", .alias = "--help", .byPrefix = true, .ends = OptionsEnd::help},
    {.spelling = "--version", .ends = OptionsEnd::version},
    {.spelling = "--raw", .apply = setFlag<&Settings::raw>, .countsAnywhere = true},
    {.spelling = "--max-time",
     .value = "a number of seconds, digits with an optional fraction, from 0.001 to 2592000",
     .apply = setMaxTime,
     .refusal = OptionsEnd::badMaxTime,
     .refusalLine = "max-time error",
     .lookAlike = "--max-time",
     .placeholder = "seconds"},
    {.spelling = "-v", .alias = "--verbose", .apply = setFlag<&Settings::verbose>, .countsAnywhere = true},
    {.spelling = "--doctor", .apply = setFlag<&Settings::doctor>, .countsAnywhere = true},
    {.spelling = "--json", .apply = setFlag<&Settings::json>, .countsAnywhere = true},
    {.spelling = "--device-clock", .apply = setFlag<&Settings::deviceClock>},
}};

namespace {

const Option* findOption(std::string_view word) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [&](const Option& o) {
        // The alias is tested for being empty because an empty argument would otherwise match the
        // first row that has none.
        return word == o.spelling || (!o.alias.empty() && word == o.alias) ||
               (o.byPrefix && word.starts_with(o.spelling));
    });
    return found == kOptions.end() ? nullptr : &*found;
}

// With -v, what a short option word longer than its option ("-p9999", "-uv", "-help") is read
// as: the prefix rule takes the first two characters and drops the rest.
std::string prefixNote(std::string_view word, const Option& option) {
    if (!option.byPrefix || word == option.spelling || word == option.alias) return {};
    // In "-p9999 80" the port is 80, and the 9999 is dropped.
    std::string text = inQuotes(word) + " is read as " + std::string(option.spelling);
    if (!option.value.empty()) text += ", whose value is the next word";
    return text;
}

// Ends the parse with a refusal of option (and value), and the note that says why.
ParsedOptions& refuse(ParsedOptions& parsed, OptionsEnd end, const Option& option, std::string_view value) {
    parsed.end = end;
    // A missing value has one line for all options; the option's own line is for a value that was
    // refused.
    parsed.refusalLine = end == OptionsEnd::missingValue ? kArgumentFormatError : option.refusalLine;
    std::string text(option.spelling);
    if (end == OptionsEnd::missingValue) {
        text.append(" needs a value: ").append(option.value);
    } else {
        text.append(": ").append(inQuotes(value)).append(" is not ").append(option.value);
    }
    parsed.notes.push_back(std::move(text));
    return parsed;
}

}  // namespace

ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into) {
    ParsedOptions parsed;
    std::size_t i = 1;
    // Up to the first argument that is no option: the command word.
    for (const Option* option; i < args.size() && (option = findOption(args[i])) != nullptr; ++i) {
        // Noted before the option is acted on, so the note survives when that option ends the
        // parse.
        if (std::string note = prefixNote(args[i], *option); !note.empty()) parsed.notes.push_back(std::move(note));
        if (option->ends != OptionsEnd::command) {
            parsed.end = option->ends;
            return parsed;
        }
        std::string_view value;
        if (!option->value.empty()) {
            // The value sits at i + 1, so i + 2 arguments are needed. It is taken whatever it
            // looks like: "-p -u" refuses "-u" as a port.
            if (!checkMustArg(i + 2, args.size())) return refuse(parsed, OptionsEnd::missingValue, *option, {});
            value = args[++i];
        }
        if (!option->apply(value, into)) return refuse(parsed, option->refusal, *option, value);
    }
    parsed.portGiven = into.serverPort != 0;
    // Chosen after the loop, when the target is settled, so "-u" works at any place among the
    // options.
    if (!parsed.portGiven) into.serverPort = into.target == Target::upgrade ? kUpgradePort : kVeyipkPort;
    // rest starts one word before the command word, which thus sits at index 1, as it would in
    // args without options. With no command word, rest has one element at most.
    parsed.rest = args.subspan(i - 1);
    return parsed;
}

// handleOptions stops at the bad port in "-p 0 --json"; this scan steps over the value unchecked
// and still sets json. It ends at the command word or at an option such as -h.
void scanLeadingFlags(std::span<const std::string_view> args, Settings& into) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const Option* option = findOption(args[i]);
        if (option == nullptr || option->ends != OptionsEnd::command) return;
        if (!option->value.empty()) {
            ++i;  // its value is no option, whatever it says
        } else if (option->countsAnywhere) {
            option->apply({}, into);
        }
    }
}

bool isOption(std::string_view word) { return findOption(word) != nullptr; }

std::string longOptionNote(std::string_view word) {
    const std::size_t equals = word.find('=');
    for (const Option& option : kOptions) {
        // The part before "=" is compared, so "--port=8080" and "--port" both match; the first
        // gets the example "-p 8080", the second "-p port".
        if (option.lookAlike.empty() || word.substr(0, equals) != option.lookAlike) continue;
        const bool valued = equals != std::string_view::npos && equals + 1 < word.size();
        std::string text = inQuotes(word) + " is not a command word; options take their value as the next word, as in ";
        text.append(option.spelling).append(" ");
        appendPrintable(text, valued ? word.substr(equals + 1) : option.placeholder);
        return text;
    }
    return {};
}

bool checkMustArg(std::size_t need, std::size_t have) { return have >= need; }

}  // namespace veycall
