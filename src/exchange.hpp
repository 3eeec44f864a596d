// The HTTP exchange with either service: one POST, one reply, each step bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "build_config.hpp"
#include "time_limit.hpp"

namespace veycall {

// Receives the exchange as it happens, a line at a time: kind '>' for a line of the request as
// sent, '<' for a line of a reply head (interim ones too), '*' for a note.
using Trace = std::function<void(char kind, std::string_view line)>;

// Where a service is: the address as given to -a (a literal or a host name) and the port.
struct ServiceAddress {
    std::string_view address;
    int port = 0;
};

// How one exchange runs, beyond where it goes.
struct ExchangeLimits {
    Deadline deadline;  // the whole exchange ends by then; none: no limit
    std::chrono::steady_clock::duration connectLimit = std::chrono::seconds(30);  // per attempt
    std::size_t maxReplyBytes = build::kMaxReplyBytes;                            // the body; at most the build's cap
    // A reply head larger than this is not HTTP as the services speak it. The read buffer is held
    // to it too, which bounds what a chunk header (with its extensions) or the trailer may take.
    std::size_t maxHeadBytes = 1024 * 1024;
};

// How far an exchange got; each stage holds all the ones before it.
enum class Progress {
    notTaken,   // the address was not taken: nothing was tried
    started,    // the name was being looked up, or the connection made
    connected,  // a connection was made within the time limit
    delivered,  // the request was written whole, or the service began to answer: it may have acted
    headed,     // a final reply head arrived: status, reason and Date are known
    complete,   // and its body was read whole
};

// What an exchange gave: how far it got; from a final head on, its status, reason and Date; when
// complete, the body; otherwise the one-line failure report (without its newline) and an empty
// body. timedOut tells that the deadline ended it.
struct Reply {
    Progress progress = Progress::notTaken;
    unsigned status = 0;
    std::string body;
    std::string failure;
    bool timedOut = false;
    std::size_t causeAt = 0;  // where the cause begins in failure, after the stage and the target
    // How long connecting took, once a connection was made.
    std::optional<std::chrono::steady_clock::duration> connectTime;
    std::chrono::system_clock::time_point headAt;  // when the final head arrived
    std::string reached;                           // the IP address connected to
    std::string reason;                            // the final head's reason phrase, as sent
    std::optional<std::string> date;               // its (first) Date header, as sent, when it has one
    bool dateRepeated = false;                     // it has more than one Date header

    bool ok() const { return progress == Progress::complete; }
    std::string_view cause() const { return std::string_view(failure).substr(causeAt); }
    bool delivered() const { return progress >= Progress::delivered; }
};

// Whether a request of this process has been written whole, or answered: a command may have been
// carried out.
// For the last-resort report of what is thrown outside an exchange; nothing else asks.
bool requestWritten();

// Posts body to path on the service at `where` and reads the whole reply, within limits; trace,
// when set, sees the request and each reply head.
// With reach (an IP address that an earlier exchange reached), connects there without looking the
// name up again; the request still names the host as where says.
Reply request(const ServiceAddress& where, std::string_view path, std::string_view body,
              const ExchangeLimits& limits = {}, const Trace& trace = {}, std::string_view reach = {});

}  // namespace veycall
