// Option parsing and dispatch on any argument list, up to the point of sending: no crash, and each
// path ends in a defined outcome: the help or version text, a known message with status 1, or a
// command of the current target with a usable port, a time bound in range when one is given and,
// when the command takes one, its argument.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "command_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is the argument list after the program path, NUL-separated.
    std::vector<std::string> storage{"veycall"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            storage.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0) storage.push_back(current);
    const std::vector<std::string_view> args(storage.begin(), storage.end());

    veycall::Settings settings;
    const auto parsedFrom = std::chrono::steady_clock::now();
    const veycall::Dispatch what = veycall::dispatch(args, settings);
    using What = veycall::Dispatch::What;
    // A note quotes outside text escaped: each stays one printable line.
    for (const std::string& note : what.notes) {
        if (std::any_of(note.begin(), note.end(), [](char c) { return c < 0x20 || c > 0x7e; })) std::abort();
    }
    switch (what.what) {
        case What::help:
        case What::version:
            if (what.status != 0 && what.status != 1) std::abort();
            break;
        case What::message:
            if (what.status != 1) std::abort();
            if (what.message != "argument format error, use help to get usage" && what.message != "port error" &&
                what.message != "max-time error") {
                std::abort();
            }
            break;
        case What::doctor:
            if (!settings.doctor || what.status != 0) std::abort();
            if (settings.serverPort < 1 || settings.serverPort > 65535) std::abort();
            break;
        case What::command: {
            if (what.command == nullptr) std::abort();
            const auto& table = settings.target == veycall::Target::upgrade
                                    ? std::span<const veycall::Command>(veycall::kUpgradeCommands)
                                    : std::span<const veycall::Command>(veycall::kPackageCommands);
            if (std::none_of(table.begin(), table.end(),
                             [&](const veycall::Command& c) { return &c == what.command; })) {
                std::abort();
            }
            if (settings.serverPort < 1 || settings.serverPort > 65535) std::abort();
            // A bound from 0.001 s to 30 days, counted from the moment the option was read.
            if (settings.deadline &&
                (*settings.deadline < parsedFrom + std::chrono::milliseconds(1) ||
                 *settings.deadline > std::chrono::steady_clock::now() + std::chrono::seconds(2592000))) {
                std::abort();
            }
            // The argument, when there is one, is one of the arguments given.
            if (what.command->takesArgument() && std::find(args.begin(), args.end(), what.argument) == args.end()) {
                std::abort();
            }
            break;
        }
    }
    return 0;
}
