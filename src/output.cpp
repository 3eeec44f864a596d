#include "output.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

// How long the program's own lines may still wait once the time limit has passed.
constexpr auto kGrace = std::chrono::milliseconds(100);
// How often the timer repeats after the limit, in case an alarm comes just before a write begins.
constexpr long kAlarmIntervalMicros = 50000;

Deadline runDeadline;

struct Stream {
    int fd;
    StreamState state = StreamState::open;
};
Stream standardOut{STDOUT_FILENO};
Stream standardErr{STDERR_FILENO};

// The alarm only has to interrupt a blocked write or wait; the loops below look at the clock.
void onAlarm(int) {}

bool passed(const Deadline& limit) { return limit && Clock::now() >= *limit; }

// Waits until fd takes more (it said EAGAIN: a non-blocking descriptor), within limit.
StreamState waitWritable(int fd, const Deadline& limit) {
    for (;;) {
        if (passed(limit)) return StreamState::timedOut;
        int timeoutMs = -1;
        if (limit) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Clock::now());
            timeoutMs = static_cast<int>(std::min<long long>(left.count(), 60000));
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        // Ready, or an error the next write will name.
        if (ready > 0) return StreamState::open;
        if (ready < 0 && errno != EINTR) return StreamState::failed;
    }
}

// Writes all of text and then end, waiting as the descriptor needs, until limit. Both go in one
// system call when the stream takes them whole, so that a line from this run and one from another
// sharing the stream never mix. A graced write is tried once whatever the clock says: a stream
// that takes it at once gets it.
StreamState writeAll(int fd, std::string_view text, std::string_view end, const Deadline& limit, bool tryFirst) {
    for (bool first = true; !text.empty() || !end.empty(); first = false) {
        if (!(first && tryFirst) && passed(limit)) return StreamState::timedOut;
        iovec pieces[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>(end.data()), end.size()}};
        const ssize_t n = ::writev(fd, pieces, 2);
        if (n > 0) {
            const auto done = static_cast<std::size_t>(n);
            const std::size_t fromEnd = done > text.size() ? done - text.size() : 0;
            text.remove_prefix(done - fromEnd);
            end.remove_prefix(fromEnd);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const StreamState waited = waitWritable(fd, limit); waited != StreamState::open) return waited;
        } else if (n == 0 || errno != EINTR) {
            return StreamState::failed;
        }
    }
    return StreamState::open;
}

bool writeTo(Stream& stream, std::string_view text, std::string_view end, bool graced) {
    if (stream.state != StreamState::open) return false;
    Deadline limit = runDeadline;
    if (limit && graced) *limit += kGrace;
    stream.state = writeAll(stream.fd, text, end, limit, graced);
    return stream.state == StreamState::open;
}

}  // namespace

TimeLimit::TimeLimit(Deadline deadline) {
    if (!deadline) return;
    runDeadline = deadline;
    armedAt_ = Clock::now();
    struct sigaction action = {};
    action.sa_handler = onAlarm;  // no SA_RESTART: a blocked write returns
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &oldAction_);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - armedAt_).count();
    const long long micros = left > 0 ? left : 1;
    itimerval timer = {};
    timer.it_interval.tv_usec = kAlarmIntervalMicros;
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setitimer(ITIMER_REAL, &timer, &oldTimer_);
    // A parent may have blocked the signal; while the limit holds, it must get through.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, &oldMask_);
    armed_ = true;
}

TimeLimit::~TimeLimit() {
    if (!armed_) return;
    runDeadline.reset();
    // The timer goes first: an alarm between these calls must still meet our action, and one still
    // pending is taken by it before the caller's mask can hold it back.
    const itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &oldAction_, nullptr);
    ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    if (oldTimer_.it_value.tv_sec == 0 && oldTimer_.it_value.tv_usec == 0) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - armedAt_).count();
    long long left = oldTimer_.it_value.tv_sec * 1000000LL + oldTimer_.it_value.tv_usec - elapsed;
    if (left <= 0) left = 1;  // it would have fired meanwhile: let it fire now
    itimerval restored = oldTimer_;
    restored.it_value.tv_sec = static_cast<time_t>(left / 1000000);
    restored.it_value.tv_usec = static_cast<suseconds_t>(left % 1000000);
    ::setitimer(ITIMER_REAL, &restored, nullptr);
}

bool writeOut(std::string_view text) { return writeTo(standardOut, text, {}, false); }

bool writeOutLine(std::string_view text, std::string_view end) { return writeTo(standardOut, text, end, true); }

StreamState outputState() { return standardOut.state; }

void writeErr(std::string_view text, std::string_view end) { writeTo(standardErr, text, end, true); }

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
}

std::string inQuotes(std::string_view text) {
    std::string out = "\"";
    appendPrintable(out, text, "\"\\");
    return out + '"';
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
