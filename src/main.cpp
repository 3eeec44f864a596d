// Entry point: runs one command and turns a failed write of standard output into status 1.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv, argv + argc);
    int status = veycall::run(args);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
    return status;
}
