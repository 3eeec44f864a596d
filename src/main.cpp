// Entry point: runs one command and turns a failed write of standard output into status 1.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    // A reader that went away is a failed write like any other, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> args(argv, argv + argc);
    int status = veycall::run(args);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
    return status;
}
