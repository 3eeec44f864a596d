#include "cli.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <string>

#include "build_config.hpp"
#include "doctor.hpp"
#include "output.hpp"
#include "upgrade_commands.hpp"

namespace veycall {

// Invariants: words are unique within the table; rows that take an argument send it as "package".
const std::array<Command, 12> kPackageCommands{{
    {"list", "/veyipkSvr/list", false, list},
    {"info", "/veyipkSvr/ipkInfo", true, info, "pkg"},
    {"update", "/veyipkSvr/update", false, update},
    {"install", "/veyipkSvr/install", true, install, "pkg"},
    {"installurl", "/veyipkSvr/installUrl", true, installUrl, "URL"},
    {"uninstall", "/veyipkSvr/uninstall", true, uninstall, "pkg"},
    {"blacklistshow", "/veyipkSvr/blacklistShow", false, blacklistShow},
    {"blacklistadd", "/veyipkSvr/blacklistAdd", true, blacklistAdd, "pkg"},
    {"blacklistdel", "/veyipkSvr/blacklistDel", true, blacklistDel, "pkg"},
    {"blacklistclear", "/veyipkSvr/blacklistClear", false, blacklistClear},
    {"start", "/veyipkSvr/start", true, start, "pkg"},
    {"stop", "/veyipkSvr/stop", true, stop, "pkg"},
}};

int list(std::string_view path, std::string_view) { return callService(path, {}); }
int info(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int update(std::string_view path, std::string_view) { return callService(path, {}); }
int install(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int installUrl(std::string_view path, std::string_view url) { return callService(path, {{"package", url}}); }
int uninstall(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int blacklistShow(std::string_view path, std::string_view) { return callService(path, {}); }
int blacklistAdd(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int blacklistDel(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int blacklistClear(std::string_view path, std::string_view) { return callService(path, {}); }
int start(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }
int stop(std::string_view path, std::string_view package) { return callService(path, {{"package", package}}); }

namespace {

// Descriptions start in column 25 for the options and package-manager commands, in column 24 for
// the upgrade commands.
constexpr std::string_view kHelpText =
    "Usage: veycall [OPTION] <cmd> [argument]\n"
    "OPTION:\n"
    "-a address              set the IP address to connect with server\n"
    "-p port                 set the port to connect with server, for veyipk is 9999, for upgrade is 8899\n"
    "-u                      set command target to upgrade, default is veyipk\n"
    "-h                      show this message\n"
    "cmd for veyipk:\n"
    "  list                  list all installed packages\n"
    "  info pkg              show package info\n"
    "  update                update package repo\n"
    "  install pkg           install a package\n"
    "  installurl URL        install a package from URL\n"
    "  uninstall pkg         uninstall a package\n"
    "  blacklistshow         show black list\n"
    "  blacklistadd pkg      add a package to black list\n"
    "  blacklistdel pkg      del a package in black list\n"
    "  blacklistclear        del all package in black list\n"
    "  start pkg             start a package plugin\n"
    "  stop  pkg             stop a package plugin\n"
    "e.g. \n"
    "veycall update\n"
    "veycall install plugin-qos\n"
    "veycall installurl /tmp/plugin-qos_1.0.0_tarvoarm64.ipk\n"
    "cmd for upgrade:\n"
    "  probe_server         update package repo\n"
    "  get_status           show package info\n"
    "  get_detail           show package detail info\n"
    "  install pkg          install a package\n"
    "  install_local URL    install a package from URL for local file\n"
    "  get_time             get autoupgrade time, hour and minute\n"
    "  set_time '{\"hour\":1,\"minute\":1}'\n"
    "                       set the autoupgrade time, hour and minute(optional)\n"
    "  trigger_timer        trigger all timer to timeout immediately\n"
    "  reload_zlog file     reload the zlog conf file\n"
    "e.g.\n"
    "veycall -u probe_server\n"
    "veycall -u install kernel\n"
    "veycall -u install_local https://example.com/testa.ipk\n"
    "veycall -u set_time '{\"hour\":12,\"minute\":12}'\n"
    "veycall -u trigger_timer\n";

constexpr std::string_view kArgumentFormatError = "argument format error, use help to get usage";
constexpr std::string_view kPortError = "port error";
constexpr std::string_view kMaxTimeError = "max-time error";

// What a leading argument is to the option parser. Options that take a value match by prefix, as
// "-u" and "-h" do ("-port 80" is "-p 80").
enum class OptionKind { withValue, upgrade, help, version, raw, verbose, doctor, none };

OptionKind optionKind(std::string_view arg) {
    if (arg.starts_with("-p") || arg.starts_with("-a") || arg == "--max-time") return OptionKind::withValue;
    if (arg.starts_with("-u")) return OptionKind::upgrade;
    if (arg.starts_with("-h") || arg == "--help") return OptionKind::help;
    if (arg == "--version") return OptionKind::version;
    if (arg == "--raw") return OptionKind::raw;
    if (arg == "-v" || arg == "--verbose") return OptionKind::verbose;
    if (arg == "--doctor") return OptionKind::doctor;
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

std::span<const Command> commandsFor(Target target) {
    if (target == Target::upgrade) return kUpgradeCommands;
    return kPackageCommands;
}

const Command* findCommand(std::span<const Command> table, std::string_view word) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.word == word; });
    return found == table.end() ? nullptr : &*found;
}

// With -v, says why a command word led to the help text.
void noteUnknownWord(std::string_view word) {
    const bool upgrade = settings.target == Target::upgrade;
    std::string text = inQuotes(word);
    if (findCommand(commandsFor(upgrade ? Target::veyipk : Target::upgrade), word) != nullptr) {
        text += upgrade ? " is a package-manager command; it takes no -u" : " is an upgrade command; it needs -u";
    } else {
        text += upgrade ? " is not an upgrade command" : " is not a package-manager command";
    }
    note(text);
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

}  // namespace

ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into) {
    std::size_t i = 1;
    // Up to the first argument that is no option: the command word.
    for (; i < args.size() && optionKind(args[i]) != OptionKind::none; ++i) {
        const std::string_view arg = args[i];
        switch (optionKind(arg)) {
            case OptionKind::withValue: {
                if (!checkMustArg(i + 2, args.size())) return {OptionsEnd::missingValue, {}, arg};
                const std::string_view value = args[++i];
                if (arg.starts_with("-p") && !parsePort(value, into.serverPort)) {
                    return {OptionsEnd::badPort, {}, arg, value};
                }
                if (arg.starts_with("-a")) into.serverAddr = value;
                if (arg == "--max-time") {
                    if (!parseMaxTime(value, into.maxTime)) return {OptionsEnd::badMaxTime, {}, arg, value};
                    into.deadline = std::chrono::steady_clock::now() + *into.maxTime;
                }
                break;
            }
            case OptionKind::upgrade: into.target = Target::upgrade; break;
            case OptionKind::help: return {OptionsEnd::help, {}};
            case OptionKind::version: return {OptionsEnd::version, {}};
            case OptionKind::raw: into.raw = true; break;
            case OptionKind::verbose: into.verbose = true; break;
            case OptionKind::doctor: into.doctor = true; break;
            case OptionKind::none: break;
        }
    }
    const bool portGiven = into.serverPort != 0;
    if (!portGiven) into.serverPort = into.target == Target::upgrade ? kUpgradePort : kVeyipkPort;
    return {OptionsEnd::command, args.subspan(i - 1), {}, {}, portGiven};
}

bool verboseAmongOptions(std::span<const std::string_view> args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        switch (optionKind(args[i])) {
            case OptionKind::withValue: ++i; break;  // its value is no option, whatever it says
            case OptionKind::verbose: return true;
            case OptionKind::upgrade:
            case OptionKind::raw:
            case OptionKind::doctor: break;
            case OptionKind::help:
            case OptionKind::version:
            case OptionKind::none: return false;
        }
    }
    return false;
}

bool checkMustArg(std::size_t need, std::size_t have) { return have >= need; }

void help() { writeOutLine(kHelpText); }

Dispatch dispatch(std::span<const std::string_view> args, Settings& into) {
    if (args.size() < 2) return {Dispatch::What::help, 1};
    into.verbose = verboseAmongOptions(args);
    const ParsedOptions options = handleOptions(args, into);
    switch (options.end) {
        case OptionsEnd::help: return {Dispatch::What::help, 0};
        case OptionsEnd::version: return {Dispatch::What::version, 0};
        case OptionsEnd::missingValue: return {Dispatch::What::message, 1, kArgumentFormatError, optionNote(options)};
        case OptionsEnd::badPort: return {Dispatch::What::message, 1, kPortError, optionNote(options)};
        case OptionsEnd::badMaxTime: return {Dispatch::What::message, 1, kMaxTimeError, optionNote(options)};
        case OptionsEnd::command: break;
    }
    const std::span<const std::string_view> rest = options.rest;
    if (into.doctor) {
        // Both services unless one was chosen, with -u or -p.
        Dispatch check{Dispatch::What::doctor, 0};
        check.bothServices = into.target == Target::veyipk && !options.portGiven;
        if (rest.size() >= 2) check.note = inQuotes(rest[1]) + " is ignored with --doctor";
        return check;
    }
    if (rest.size() < 2) return {Dispatch::What::help, 1, {}, "no command word was given"};
    const Command* command = findCommand(commandsFor(into.target), rest[1]);
    // An unknown word did nothing that was asked for.
    if (command == nullptr) return {Dispatch::What::help, 1, {}, {}, nullptr, {}, rest[1]};
    if (!command->takesArgument) return {Dispatch::What::command, 0, {}, {}, command};
    if (!checkMustArg(3, rest.size())) {
        return {Dispatch::What::message, 1, kArgumentFormatError,
                std::string(command->word) + " needs an argument: " + std::string(command->argumentName)};
    }
    return {Dispatch::What::command, 0, {}, {}, command, rest[2]};
}

int run(std::span<const std::string_view> args) {
    const Dispatch what = dispatch(args, settings);
    const TimeLimit limit(settings.deadline);
    try {
        switch (what.what) {
            case Dispatch::What::help:
                help();
                if (!what.unknownWord.empty()) noteUnknownWord(what.unknownWord);
                break;
            case Dispatch::What::version: printLine("veycall " + std::string(build::kVersion)); break;
            case Dispatch::What::message: printLine(what.message); break;
            case Dispatch::What::command: return what.command->handler(what.command->path, what.argument);
            case Dispatch::What::doctor:
                if (!what.note.empty()) note(what.note);
                return doctor(settings, what.bothServices);
        }
        if (!what.note.empty()) note(what.note);
        return what.status;
    } catch (...) {
        reportEscaped();
        return 1;
    }
}

void reportEscaped() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The exchange reports its own failures; this is memory running out around it.
        printLine("out of memory");
    } catch (const std::exception& error) {
        printLine(error.what());
    } catch (...) {
        printLine("unknown failure");
    }
}

}  // namespace veycall
