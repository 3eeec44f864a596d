/*
 * Looks up the first argument, or localhost, for port 80, then prints "ok " with argc, or "no"
 * with status 1 when the lookup fails.
 */
#include <netdb.h>
#include <unistd.h>
#include <cstdio>
#include <stdexcept>
#include <string>
int main(int argc, char** argv) {
    addrinfo* found = nullptr;
    try {
        if (getaddrinfo(argc > 1 ? argv[1] : "localhost", "80", nullptr, &found) != 0) throw std::runtime_error("no");
        const std::string text = "ok " + std::to_string(argc);
        return write(1, text.data(), text.size()) < 0;
    } catch (const std::exception& e) {
        std::puts(e.what());
        return 1;
    }
}
