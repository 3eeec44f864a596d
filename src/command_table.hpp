// The command tables of both targets, made from the rows of command_rows.def, and their lookup.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "commands.hpp"
#include "service.hpp"
#include "set_time.hpp"

namespace veycall {

#define VEYCALL_COMMAND(target, word, path, argument, member, handler, effect, usage, help, manual) \
    {Target::target, word, path, argument, member, handler, usage, help},
inline constexpr Command kCommandRows[] = {
#include "command_rows.def"
};
#undef VEYCALL_COMMAND

// Where the upgrade target's rows begin: the rows stand grouped by target, the package-manager's
// first.
inline constexpr std::size_t kUpgradeRowsFrom = [] {
    std::size_t at = 0;
    while (at < std::size(kCommandRows) && kCommandRows[at].target == Target::veyipk) ++at;
    return at;
}();
static_assert(std::all_of(std::begin(kCommandRows) + kUpgradeRowsFrom, std::end(kCommandRows),
                          [](const Command& row) { return row.target == Target::upgrade; }),
              "the rows stand grouped by target, the package-manager's first");

// The package-manager target's commands ("veyipk", the default) and the upgrade target's ("-u").
inline constexpr std::span<const Command> kPackageCommands = std::span(kCommandRows).first(kUpgradeRowsFrom);
inline constexpr std::span<const Command> kUpgradeCommands = std::span(kCommandRows).subspan(kUpgradeRowsFrom);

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
