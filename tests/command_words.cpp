// Prints the command words of both targets' tables, one target a line ("veyipk: list info ...",
// "upgrade: probe_server ..."), for the completion tests to hold the shells' lists against.
#include <cstdio>
#include <span>

#include "package_commands.hpp"
#include "upgrade_commands.hpp"

namespace {

void printWords(const char* target, std::span<const veycall::Command> table) {
    std::printf("%s:", target);
    for (const veycall::Command& command : table) std::printf(" %.*s", static_cast<int>(command.word.size()), command.word.data());
    std::printf("\n");
}

}  // namespace

int main() {
    printWords("veyipk", veycall::kPackageCommands);
    printWords("upgrade", veycall::kUpgradeCommands);
    return 0;
}
