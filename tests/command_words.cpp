// Prints the program's own words from its tables, one list a line: the options
// ("options: -a -p ..."), then the command words of each target ("veyipk: list info ...",
// "upgrade: probe_server ..."), for the completion and manual-page tests to hold their lists against.
#include <cstdio>
#include <span>
#include <string_view>

#include "command_table.hpp"
#include "options.hpp"

namespace {

void printWord(std::string_view word) { std::printf(" %.*s", static_cast<int>(word.size()), word.data()); }

void printWords(const char* target, std::span<const veycall::Command> table) {
    std::printf("%s:", target);
    for (const veycall::Command& command : table) printWord(command.word);
    std::printf("\n");
}

}  // namespace

int main() {
    std::printf("options:");
    for (const veycall::Option& option : veycall::kOptions) {
        printWord(option.spelling);
        if (!option.alias.empty()) printWord(option.alias);
    }
    std::printf("\n");
    printWords("veyipk", veycall::kPackageCommands);
    printWords("upgrade", veycall::kUpgradeCommands);
    return 0;
}
