// Entry point: runs one command and ends with its status, which nothing lowers afterwards.
#include <csignal>
#include <string_view>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    // A reader that went away is a failed write like any other, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::vector<std::string_view> args(argv, argv + argc);
        return veycall::run(args);
    } catch (...) {
        veycall::Messages messages(veycall::settings);
        return veycall::reportEscaped(messages);
    }
}
