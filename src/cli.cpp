#include "cli.hpp"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <string>

#include "build_config.hpp"
#include "indent.hpp"
#include "upgrade_commands.hpp"

namespace veycall {

// Invariants: words are unique within the table; rows that take an argument send it as "package".
const std::array<Command, 12> kPackageCommands{{
    {"list", "/veyipkSvr/list", false, list},
    {"info", "/veyipkSvr/ipkInfo", true, info},
    {"update", "/veyipkSvr/update", false, update},
    {"install", "/veyipkSvr/install", true, install},
    {"installurl", "/veyipkSvr/installUrl", true, installUrl},
    {"uninstall", "/veyipkSvr/uninstall", true, uninstall},
    {"blacklistshow", "/veyipkSvr/blacklistShow", false, blacklistShow},
    {"blacklistadd", "/veyipkSvr/blacklistAdd", true, blacklistAdd},
    {"blacklistdel", "/veyipkSvr/blacklistDel", true, blacklistDel},
    {"blacklistclear", "/veyipkSvr/blacklistClear", false, blacklistClear},
    {"start", "/veyipkSvr/start", true, start},
    {"stop", "/veyipkSvr/stop", true, stop},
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

std::span<const Command> commandsFor(Target target) {
    if (target == Target::upgrade) return kUpgradeCommands;
    return kPackageCommands;
}

}  // namespace

ParsedOptions handleOptions(std::span<const std::string_view> args, Settings& into) {
    std::size_t i = 1;
    while (i < args.size()) {
        const std::string_view arg = args[i];
        if (arg.starts_with("-p") || arg.starts_with("-a")) {
            if (!checkMustArg(i + 2, args.size())) return {OptionsEnd::missingValue, {}};
            if (arg.starts_with("-p")) {
                if (!parsePort(args[i + 1], into.serverPort)) return {OptionsEnd::badPort, {}};
            } else {
                into.serverAddr = args[i + 1];
            }
            i += 2;
        } else if (arg.starts_with("-u")) {
            into.target = Target::upgrade;
            ++i;
        } else if (arg.starts_with("-h") || arg == "--help") {
            return {OptionsEnd::help, {}};
        } else if (arg == "--version") {
            return {OptionsEnd::version, {}};
        } else {
            break;
        }
    }
    if (into.serverPort == 0) into.serverPort = into.target == Target::upgrade ? kUpgradePort : kVeyipkPort;
    return {OptionsEnd::command, args.subspan(i - 1)};
}

void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

bool checkMustArg(std::size_t need, std::size_t have) { return have >= need; }

void help() { std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout); }

int callService(std::string_view path, std::initializer_list<BodyMember> members) {
    const std::string body = requestBody(calcSign(), members);
    const Reply reply = request(settings, path, body);
    if (!reply.ok) {
        printLine(reply.failure);
        return 1;
    }
    if (!reply.body.empty()) {
        std::string buffer;
        indentInto(reply.body.view(), buffer, [](std::string_view piece) {
            // Once a write has failed the status is settled; nothing more is written.
            if (!std::ferror(stdout)) std::fwrite(piece.data(), 1, piece.size(), stdout);
        });
        buffer.push_back('\n');
        std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    }
    return reply.status / 100 == 2 ? 0 : 1;
}

Dispatch dispatch(std::span<const std::string_view> args, Settings& into) {
    if (args.size() < 2) return {Dispatch::What::help, 1};
    const ParsedOptions options = handleOptions(args, into);
    switch (options.end) {
        case OptionsEnd::help: return {Dispatch::What::help, 0};
        case OptionsEnd::version: return {Dispatch::What::version, 0};
        case OptionsEnd::missingValue: return {Dispatch::What::message, 1, kArgumentFormatError};
        case OptionsEnd::badPort: return {Dispatch::What::message, 1, kPortError};
        case OptionsEnd::command: break;
    }
    const std::span<const std::string_view> rest = options.rest;
    if (rest.size() < 2) return {Dispatch::What::help, 1};
    for (const Command& command : commandsFor(into.target)) {
        if (command.word != rest[1]) continue;
        if (!command.takesArgument) return {Dispatch::What::command, 0, {}, &command};
        if (!checkMustArg(3, rest.size())) return {Dispatch::What::message, 1, kArgumentFormatError};
        return {Dispatch::What::command, 0, {}, &command, rest[2]};
    }
    // An unknown word did nothing that was asked for.
    return {Dispatch::What::help, 1};
}

int run(std::span<const std::string_view> args) {
    const Dispatch what = dispatch(args, settings);
    switch (what.what) {
        case Dispatch::What::help: help(); break;
        case Dispatch::What::version: printLine("veycall " + std::string(build::kVersion)); break;
        case Dispatch::What::message: printLine(what.message); break;
        case Dispatch::What::command: return what.command->handler(what.command->path, what.argument);
    }
    return what.status;
}

}  // namespace veycall
