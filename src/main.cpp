// Entry point: runs one command and ends with its status; a failed write of standard output
// makes it 1.
#include <csignal>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "output.hpp"

int main(int argc, char** argv) {
    // A reader that went away is a failed write like any other, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 1;
    try {
        const std::vector<std::string_view> args(argv, argv + argc);
        status = veycall::run(args);
    } catch (...) {
        veycall::reportEscaped();
        status = 1;
    }
    return veycall::outputState() != veycall::StreamState::open ? 1 : status;
}
