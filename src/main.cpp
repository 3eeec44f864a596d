// Entry point: runs one command and ends with its status, which nothing lowers afterwards.
#include <csignal>
#include <string_view>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    // A reader that went away is a failed write like any other, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    veycall::Run run;
    try {
        const std::vector<std::string_view> args(argv, argv + argc);
        return run(args);
    } catch (...) {
        return run.reportEscaped();
    }
}
