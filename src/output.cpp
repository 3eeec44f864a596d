#include "output.hpp"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace veycall {
namespace {

bool stopped = false;
std::chrono::steady_clock::time_point outputDeadline = std::chrono::steady_clock::time_point::max();

// The alarm only has to interrupt a blocked write; the loop below looks at the clock.
void onAlarm(int) {}

bool writeAll(int fd, std::string_view text, std::chrono::steady_clock::time_point deadline) {
    while (!text.empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeOut(std::string_view text) {
    if (!stopped && !writeAll(STDOUT_FILENO, text, outputDeadline)) stopped = true;
    return !stopped;
}

bool outputStopped() { return stopped; }

void setOutputDeadline(std::chrono::steady_clock::time_point deadline) {
    outputDeadline = deadline;
    struct sigaction action = {};
    action.sa_handler = onAlarm;  // no SA_RESTART: a blocked write returns
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    const long long micros = left.count() > 0 ? left.count() : 1;
    // Repeats, in case the first alarm comes just before a write begins.
    itimerval timer = {};
    timer.it_interval.tv_usec = 50000;
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text, std::chrono::steady_clock::time_point::max()); }

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
}

void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && alsoEscaped.find(ch) == std::string_view::npos) {
            out.push_back(ch);
        } else {
            out += "\\x";
            appendHex(out, c);
        }
    }
}

}  // namespace veycall
