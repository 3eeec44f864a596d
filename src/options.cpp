#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "output.hpp"

namespace veycall {
namespace {

// What a leading argument is to the option parser. Options that take a value match by prefix, as
// "-u" and "-h" do ("-port 80" is "-p 80").
enum class OptionKind { withValue, upgrade, help, version, raw, verbose, doctor, json, deviceClock, none };

OptionKind optionKind(std::string_view arg) {
    if (arg.starts_with("-p") || arg.starts_with("-a") || arg == "--max-time") return OptionKind::withValue;
    if (arg.starts_with("-u")) return OptionKind::upgrade;
    if (arg.starts_with("-h") || arg == "--help") return OptionKind::help;
    if (arg == "--version") return OptionKind::version;
    if (arg == "--raw") return OptionKind::raw;
    if (arg == "-v" || arg == "--verbose") return OptionKind::verbose;
    if (arg == "--doctor") return OptionKind::doctor;
    if (arg == "--json") return OptionKind::json;
    if (arg == "--device-clock") return OptionKind::deviceClock;
    return OptionKind::none;
}

// A port as given to "-p": base-10, 32 bits at most, an optional sign, nothing around the digits.
bool parsePort(std::string_view text, int& port) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return false;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

// Seconds as given to "--max-time": digits with an optional fraction, from 0.001 to 2592000.
bool parseMaxTime(std::string_view text, std::optional<std::chrono::nanoseconds>& maxTime) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (!allDigits(whole) || (dot != std::string_view::npos && !allDigits(fraction))) return false;
    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (ec != std::errc() || seconds > kLongestMaxTime.count()) return false;
    std::int64_t nanos = 0;
    for (std::size_t k = 0; k < 9; ++k) nanos = nanos * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
    // Digits past the ninth still count where they would tip the value over the longest bound.
    const bool beyondNanos = fraction.size() > 9 && fraction.substr(9).find_first_not_of('0') != std::string_view::npos;
    const std::chrono::nanoseconds value = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
    if (value < std::chrono::milliseconds(1) || value > kLongestMaxTime || (value == kLongestMaxTime && beyondNanos)) {
        return false;
    }
    maxTime = value;
    return true;
}

// With -v, the reason for a refusal that the report line does not give: what was wrong and what
// is taken instead, outside text quoted.
constexpr std::string_view kPortTakes = "a whole number from 1 to 65535";
constexpr std::string_view kMaxTimeTakes = "digits with an optional fraction, from 0.001 to 2592000";

std::string optionNote(const ParsedOptions& options) {
    const std::string_view option = options.option.starts_with("-p")   ? "-p"
                                    : options.option.starts_with("-a") ? "-a"
                                                                       : "--max-time";
    std::string text(option);
    switch (options.end) {
        case OptionsEnd::missingValue:
            text += " needs a value: ";
            text += option == "-p" ? "a port, " + std::string(kPortTakes)
                    : option == "-a" ? std::string("an address or host name")
                                     : "a number of seconds, " + std::string(kMaxTimeTakes);
            break;
        case OptionsEnd::badPort:
            text += ": " + inQuotes(options.value) + " is not a port, " + std::string(kPortTakes);
            break;
        default:
            text += ": " + inQuotes(options.value) + " is not a number of seconds, " + std::string(kMaxTimeTakes);
    }
    return text;
}

// With -v, what a short option word longer than its option ("-p9999", "-uv", "-help") is read
// as: the prefix rule takes the first two characters and drops the rest.
std::string prefixNote(std::string_view arg) {
    if (arg.size() <= 2 || arg.starts_with("--")) return {};
    std::string text = inQuotes(arg) + " is read as " + std::string(arg.substr(0, 2));
    if (optionKind(arg) == OptionKind::withValue) text += ", whose value is the next word";
    return text;
}

// Ends the parse with a refusal of option (and value), and the note that says why.
ParsedOptions& refuse(ParsedOptions& parsed, OptionsEnd end, std::string_view option, std::string_view value) {
    parsed.end = end;
    parsed.option = option;
    parsed.value = value;
    parsed.notes.push_back(optionNote(parsed));
    return parsed;
}

// Applies the value of an option that takes one; false, with parsed saying why, when it is refused.
bool takeValue(std::string_view option, std::string_view value, Settings& into, ParsedOptions& parsed) {
    if (option.starts_with("-p")) {
        if (parsePort(value, into.serverPort)) return true;
        refuse(parsed, OptionsEnd::badPort, option, value);
        return false;
    }
    if (option.starts_with("-a")) {
        into.serverAddr = value;
        return true;
    }
    if (parseMaxTime(value, into.maxTime)) {
        into.deadline = std::chrono::steady_clock::now() + *into.maxTime;
        return true;
    }
    refuse(parsed, OptionsEnd::badMaxTime, option, value);
    return false;
}

}  // namespace

ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into) {
    ParsedOptions parsed;
    std::size_t i = 1;
    // Up to the first argument that is no option: the command word.
    for (; i < args.size() && optionKind(args[i]) != OptionKind::none; ++i) {
        const std::string_view arg = args[i];
        if (std::string note = prefixNote(arg); !note.empty()) parsed.notes.push_back(std::move(note));
        switch (optionKind(arg)) {
            case OptionKind::withValue:
                if (!checkMustArg(i + 2, args.size())) return refuse(parsed, OptionsEnd::missingValue, arg, {});
                if (!takeValue(arg, args[++i], into, parsed)) return parsed;
                break;
            case OptionKind::upgrade: into.target = Target::upgrade; break;
            case OptionKind::help: parsed.end = OptionsEnd::help; return parsed;
            case OptionKind::version: parsed.end = OptionsEnd::version; return parsed;
            case OptionKind::raw: into.raw = true; break;
            case OptionKind::verbose: into.verbose = true; break;
            case OptionKind::doctor: into.doctor = true; break;
            case OptionKind::json: into.json = true; break;
            case OptionKind::deviceClock: into.deviceClock = true; break;
            case OptionKind::none: break;
        }
    }
    parsed.portGiven = into.serverPort != 0;
    if (!parsed.portGiven) into.serverPort = into.target == Target::upgrade ? kUpgradePort : kVeyipkPort;
    parsed.rest = args.subspan(i - 1);
    return parsed;
}

void scanLeadingFlags(std::span<const std::string_view> args, Settings& into) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        switch (optionKind(args[i])) {
            case OptionKind::withValue: ++i; break;  // its value is no option, whatever it says
            case OptionKind::verbose: into.verbose = true; break;
            case OptionKind::raw: into.raw = true; break;
            case OptionKind::doctor: into.doctor = true; break;
            case OptionKind::upgrade:
            case OptionKind::json:
            case OptionKind::deviceClock: break;
            case OptionKind::help:
            case OptionKind::version:
            case OptionKind::none: return;
        }
    }
}

bool isOption(std::string_view word) { return optionKind(word) != OptionKind::none; }

std::string longOptionNote(std::string_view word) {
    struct LongForm {
        std::string_view spelt;   // as a user might write it
        std::string_view option;  // the option it stands for
        std::string_view value;   // a stand-in for a value not given
    };
    static constexpr LongForm kForms[] = {
        {"--max-time", "--max-time", "seconds"}, {"--port", "-p", "port"}, {"--address", "-a", "address"}};
    const std::size_t equals = word.find('=');
    for (const LongForm& form : kForms) {
        if (word.substr(0, equals) != form.spelt) continue;
        const bool valued = equals != std::string_view::npos && equals + 1 < word.size();
        std::string text = inQuotes(word) + " is not a command word; options take their value as the next word, as in ";
        text.append(form.option).append(" ");
        appendPrintable(text, valued ? word.substr(equals + 1) : form.value);
        return text;
    }
    return {};
}

bool checkMustArg(std::size_t need, std::size_t have) { return have >= need; }

}  // namespace veycall
