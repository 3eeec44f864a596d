#include "streams.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace veycall {
namespace {

struct Stream {
    int fd;
    StreamState state = StreamState::open;
};
Stream standardOut{STDOUT_FILENO};
Stream standardErr{STDERR_FILENO};

// Waits until fd takes more (it said EAGAIN: a non-blocking descriptor), within limit.
StreamState waitWritable(int fd, const Deadline& limit) {
    for (;;) {
        if (passed(limit)) return StreamState::timedOut;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, pollTimeout(limit));
        // Ready, or an error the next write will name.
        if (ready > 0) return StreamState::open;
        if (ready < 0 && errno != EINTR) return StreamState::failed;
    }
}

// Whether fd would take a write now, without waiting.
bool takesNow(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Writes all of text and then end, waiting as the descriptor needs, until limit: past it, the
// interval alarm of the time limit interrupts a write that waits. Both go in one system call when
// the stream takes them whole, so that a line from this run and one from another sharing the
// stream never mix. A graced write past its limit is still tried once, when the stream takes it
// without waiting.
StreamState writeAll(int fd, std::string_view text, std::string_view end, const Deadline& limit, bool tryFirst) {
    for (bool first = true; !text.empty() || !end.empty(); first = false) {
        if (passed(limit) && !(first && tryFirst && takesNow(fd))) return StreamState::timedOut;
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

// A write that begins past its limit (for the program's own lines, past the grace) is the
// stream's last: it is tried once, and the stream takes nothing after it.
StreamState writeTo(Stream& stream, std::string_view text, std::string_view end, const Deadline& limit, bool graced) {
    if (stream.state != StreamState::open) return stream.state;
    const Deadline until = graced ? withGrace(limit) : limit;
    const bool last = passed(until);
    const StreamState state = writeAll(stream.fd, text, end, until, graced);
    stream.state = last ? StreamState::timedOut : state;
    return state;
}

}  // namespace

StreamState writeOut(std::string_view text, const Deadline& limit) {
    return writeTo(standardOut, text, {}, limit, false);
}

StreamState writeOutLine(std::string_view text, std::string_view end, const Deadline& limit) {
    return writeTo(standardOut, text, end, limit, true);
}

StreamState writeErr(std::string_view text, std::string_view end, const Deadline& limit) {
    return writeTo(standardErr, text, end, limit, true);
}

}  // namespace veycall
