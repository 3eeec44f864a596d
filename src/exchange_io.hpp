// One exchange in progress, and what its steps share: where it goes, its I/O, the reply it makes,
// the failure report, and running the I/O until an operation has ended within its expiry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include "address.hpp"
#include "exchange_limits.hpp"
#include "reply.hpp"
#include "reply_body.hpp"

namespace veycall::exchange {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// A report names the stage that failed. The read stage begins once a final reply head has
// arrived: until then the service has not answered the request, so a head that never comes, or
// is not HTTP, is reported as the request's failure.
inline constexpr std::string_view kCreateFailed = "create new http request failed,";
inline constexpr std::string_view kSendFailed = "send http request failed,";
inline constexpr std::string_view kReadFailed = "read http response failed,";
// The longest reason a report gives; reports are made in memory reserved beforehand.
inline constexpr std::size_t kMaxReason = 200;

// A socket on the I/O context's own executor: one context, one thread, no type-erased executor.
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// One operation on the socket: whether it has ended, how, and how many bytes it moved.
struct Operation {
    bool done = false;
    error_code ec;
    std::size_t bytes = 0;

    // The completion handler that records the end, for any of the socket's operations.
    auto handler() {
        return [this](const error_code& error, auto... moved) {
            done = true;
            ec = error;
            ((bytes += moved), ...);
        };
    }
};

// One exchange: where it goes, its I/O, and the reply it makes.
struct Exchange {
    const ExchangeLimits& limits;
    const Trace& trace;
    Address address;
    unsigned short port = 0;
    std::string url;                         // "POST http://HOST:PORT/PATH", as reports name the exchange
    std::string_view stage = kCreateFailed;  // what a failure report begins with
    std::optional<asio::io_context> io;
    std::optional<Socket> socket;
    Deadline expiry = Deadline::none();  // when the operation at hand is given up
    std::string_view reach;              // an address to connect to instead of looking the name up
    std::string head;                    // the request head, while it is written
    Operation write;                     // the request's write, which may go on while the reply is read
    std::size_t replyBytes = 0;          // bytes of a reply taken in so far
    beast::flat_buffer buffer;
    std::optional<http::response_parser<ReplyBody>> parser;
    Reply reply;

    Exchange(const ExchangeLimits& l, const Trace& t) : limits(l), trace(t), buffer(l.maxHeadBytes) {}
};

// Ends the step with a failure report: the stage, the target, the operation and why (capped).
bool fail(Exchange& x, std::string_view operation, std::string_view why, FailureKind kind = FailureKind::other);
bool fail(Exchange& x, std::string_view operation, const error_code& ec);
bool timedOut(Exchange& x, std::string_view operation);

// Whether the deadline is still ahead between two steps (writing the trace may take the time, and
// a step whose data is already at hand would not notice it); when it is not, the exchange ends.
bool beforeDeadline(Exchange& x, std::string_view operation);

// Runs the I/O until op has ended, or orUntil when given; at the expiry the socket is closed, which
// ends every operation on it, and op, unless it had just completed, ends with a timeout.
void runIo(Exchange& x, Operation& op, const Operation* orUntil = nullptr);

// Runs step; an exception from below (descriptors or memory run out, a field the HTTP layer will
// not hold) ends the exchange with a report like any other failure.
template <class Step>
bool guarded(Exchange& x, std::string_view operation, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return fail(x, operation, "out of memory");
    } catch (const std::exception& error) {
        return fail(x, operation, error.what());
    }
}

}  // namespace veycall::exchange
