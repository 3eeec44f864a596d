// What one exchange with a service gives back: how far it got, the reply, and the trace of it as
// it happens.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veycall {

// Receives the exchange as it happens, a line at a time: kind '>' for a line of the request as
// sent, '<' for a line of a reply head (interim ones too), '*' for a note.
using Trace = std::function<void(char kind, std::string_view line)>;

// How far an exchange got; each stage holds all the ones before it.
enum class Progress {
    notTaken,   // the address was not taken: nothing was tried
    started,    // the name was being looked up, or the connection made
    connected,  // a connection was made within the time limit
    delivered,  // the request was written whole, or the service began to answer: it may have acted
    headed,     // a final reply head arrived: status, reason and Date are known
    complete,   // and its body was read whole
};

// What a failure report's cause is, where a reader is told more of it: a connection refused, or
// a body over the cap; other for the rest.
enum class FailureKind { other, connectionRefused, tooLarge };

// What an exchange gave: how far it got; from a final head on, its status, reason and Date; when
// complete, the body; otherwise the one-line failure report (without its newline), its kind, and
// an empty body. timedOut tells that the deadline ended it.
struct Reply {
    Progress progress = Progress::notTaken;
    unsigned status = 0;
    std::string body;
    std::string failure;
    bool timedOut = false;
    std::size_t causeAt = 0;  // where the cause begins in failure, after the stage and the target
    FailureKind failureKind = FailureKind::other;
    // How long connecting took, once a connection was made.
    std::optional<std::chrono::steady_clock::duration> connectTime;
    std::chrono::system_clock::time_point headAt;  // when the final head arrived
    std::string connectedTo;                       // the IP address connected to
    std::string shownAddress;                      // the address as the failure report shows it, once taken
    std::string reason;                            // the final head's reason phrase, as sent
    std::optional<std::string> date;               // its (first) Date header, as sent, when it has one
    bool dateRepeated = false;                     // it has more than one Date header

    bool ok() const { return progress == Progress::complete; }
    std::string_view cause() const { return std::string_view(failure).substr(causeAt); }
    bool delivered() const { return progress >= Progress::delivered; }
};

}  // namespace veycall
