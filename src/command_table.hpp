// The command tables of both targets, made from the rows of command_rows.def, and their lookup.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "commands.hpp"
#include "service.hpp"
#include "set_time.hpp"

namespace veycall {

#define VEYCALL_ROW(word, path, argument, member, handler, usage, help) \
    {word, path, argument, member, handler, usage, help},
#define VEYCALL_ROW_veyipk VEYCALL_ROW
#define VEYCALL_ROW_upgrade(...)
#define VEYCALL_COMMAND(target, word, path, argument, member, handler, effect, usage, help, manual) \
    VEYCALL_ROW_##target(word, path, argument, member, handler, usage, help)
inline constexpr Command kPackageRows[] = {
#include "command_rows.def"
};
#undef VEYCALL_ROW_veyipk
#undef VEYCALL_ROW_upgrade
#define VEYCALL_ROW_veyipk(...)
#define VEYCALL_ROW_upgrade VEYCALL_ROW
inline constexpr Command kUpgradeRows[] = {
#include "command_rows.def"
};
#undef VEYCALL_ROW_veyipk
#undef VEYCALL_ROW_upgrade
#undef VEYCALL_COMMAND
#undef VEYCALL_ROW

// The package-manager target's commands ("veyipk", the default) and the upgrade target's ("-u").
inline constexpr std::span<const Command> kPackageCommands = kPackageRows;
inline constexpr std::span<const Command> kUpgradeCommands = kUpgradeRows;

constexpr std::span<const Command> commandsFor(Target target) {
    return target == Target::upgrade ? kUpgradeCommands : kPackageCommands;
}

// The row of word in table (exact, case-sensitive), or null.
constexpr const Command* findCommand(std::span<const Command> table, std::string_view word) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.word == word; });
    return found == table.end() ? nullptr : &*found;
}

static_assert(
    [] {
        for (const Target target : {Target::veyipk, Target::upgrade}) {
            for (const Command& command : commandsFor(target)) {
                if (findCommand(commandsFor(target), command.word) != &command) return false;
            }
        }
        return true;
    }(),
    "a word stands once in its target's table");

}  // namespace veycall
