#include "exchange.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include "address.hpp"
#include "reply_body.hpp"
#include "service_client.hpp"

namespace veycall {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// A report names the stage that failed. The read stage begins once a final reply head has
// arrived: until then the service has not answered the request, so a head that never comes, or
// is not HTTP, is reported as the request's failure.
constexpr std::string_view kCreateFailed = "create new http request failed,";
constexpr std::string_view kSendFailed = "send http request failed,";
constexpr std::string_view kReadFailed = "read http response failed,";
// What one read asks for at most; a reply of a few kilobytes comes in one.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxInterimReplies = 5;  // interim (1xx) replies taken before the final one
bool written = false;                  // set once any request of this process has gone out whole
// The longest reason a report gives; reports are made in memory reserved beforehand.
constexpr std::size_t kMaxReason = 200;

// A socket on the I/O context's own executor: one context, one thread, no type-erased executor.
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// One exchange: where it goes, its I/O, and the reply it makes.
struct Exchange {
    const ExchangeLimits& limits;
    const Trace& trace;
    Address address;
    unsigned short port = 0;
    std::string target;                      // "POST http://HOST:PORT/PATH", as reports name the exchange
    std::string_view stage = kCreateFailed;  // what a failure report begins with
    std::optional<asio::io_context> io;
    std::optional<Socket> socket;
    Deadline expiry;         // when the operation at hand is given up
    std::string_view reach;  // an address to connect to instead of looking the name up
    beast::flat_buffer buffer;
    std::optional<http::response_parser<ReplyBody>> parser;
    Reply reply;

    Exchange(const ExchangeLimits& l, const Trace& t) : limits(l), trace(t), buffer(l.maxHeadBytes) {}
};

bool fail(Exchange& x, std::string_view operation, std::string_view why) {
    std::string& line = x.reply.failure;
    line.assign(x.stage).append(" ").append(x.target).append(": ");
    x.reply.causeAt = line.size();
    if (!operation.empty()) line.append(operation).append(": ");
    line.append(why.substr(0, kMaxReason));
    return false;
}

bool timedOut(Exchange& x, std::string_view operation) {
    x.reply.timedOut = true;
    return fail(x, operation, "timed out");
}

bool fail(Exchange& x, std::string_view operation, const error_code& ec) {
    if (ec == beast::error::timeout && passed(x.limits.deadline)) return timedOut(x, operation);
    char text[kMaxReason];
    return fail(x, operation, ec.message(text, sizeof text));
}

// The reply is over the cap, found with the head (a declared length) or while reading the body.
bool tooLarge(Exchange& x) {
    x.stage = kReadFailed;
    char text[64] = "the reply is larger than ";
    const std::size_t prefix = std::char_traits<char>::length(text);
    auto [end, ec] = std::to_chars(text + prefix, text + sizeof text, x.limits.maxReplyBytes);
    constexpr std::string_view kSuffix = " bytes";  // the digits take 20 bytes at most: it fits
    if (ec == std::errc()) end = std::copy(kSuffix.begin(), kSuffix.end(), end);
    return fail(x, "", std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Whether the deadline has passed between two steps (writing the trace may take the time, and a
// step whose data is already at hand would not notice it); when it has, the exchange ends there.
bool beforeDeadline(Exchange& x, std::string_view operation) {
    return !passed(x.limits.deadline) || timedOut(x, operation);
}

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

// Runs the I/O context until the operation just started has ended, its handler having set ec; or
// until the expiry, when the operation is cancelled and, unless it had just completed, ends with a
// timeout.
void runIo(Exchange& x, error_code& ec) {
    x.io->restart();
    x.io->run_until(x.expiry.value_or(Clock::time_point::max()));
    if (x.io->stopped()) return;
    error_code ignored;
    x.socket->cancel(ignored);
    x.io->run();
    if (ec == asio::error::operation_aborted) ec = beast::error::timeout;
}

// Sets up the I/O, where descriptors may run out: the I/O context throws then.
bool setUp(Exchange& x) {
    x.io.emplace(1);
    x.socket.emplace(x.io->get_executor());
    return true;
}

bool resolve(Exchange& x, std::vector<tcp::endpoint>& endpoints) {
    error_code ec;
    if (x.address.numeric || !x.reach.empty()) {
        endpoints.emplace_back(asio::ip::make_address(x.reach.empty() ? x.address.host : std::string(x.reach), ec),
                               x.port);
    } else {
        asio::ip::basic_resolver<tcp, asio::io_context::executor_type> resolver(x.io->get_executor());
        for (const auto& entry :
             resolver.resolve(x.address.host, std::to_string(x.port), tcp::resolver::numeric_service, ec)) {
            endpoints.push_back(entry.endpoint());
        }
    }
    return !ec || fail(x, "resolve", ec);
}

// Tries each endpoint in turn, each attempt within the connect limit and the deadline.
bool connect(Exchange& x, const std::vector<tcp::endpoint>& endpoints) {
    error_code ec = asio::error::host_not_found;
    for (const tcp::endpoint& endpoint : endpoints) {
        if (!beforeDeadline(x, "connect")) return false;
        if (x.socket->is_open()) x.socket->close(ec);
        x.socket->open(endpoint.protocol(), ec);
        if (ec) return fail(x, "socket", ec);
        x.expiry = earliest(x.limits.deadline, Clock::now() + x.limits.connectLimit);
        const auto started = Clock::now();
        x.socket->async_connect(endpoint, [&](const error_code& error) { ec = error; });
        runIo(x, ec);
        if (!ec) {
            // A connection made once the time was up is of no use: the request cannot follow.
            if (!beforeDeadline(x, "connect")) return false;
            x.reply.connectTime = Clock::now() - started;
            x.reply.reached = endpoint.address().to_string();
            x.reply.progress = Progress::connected;
            return true;
        }
    }
    return fail(x, "connect", ec);
}

// Writes the request: the head that the services expect, byte for byte, and the body.
bool send(Exchange& x, std::string_view path, std::string_view body) {
    const std::string head = requestHead(path, x.address.inHeader, x.port, body.size());
    error_code ec;
    const bool started = beforeDeadline(x, "write");
    if (started) {
        x.expiry = x.limits.deadline;
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(body)};
        asio::async_write(*x.socket, buffers, [&](const error_code& error, std::size_t) { ec = error; });
        runIo(x, ec);
    }
    // Traced once it has gone out whole, or marked as not sent.
    if (x.trace) {
        for (std::string_view rest = head; !rest.empty(); rest.remove_prefix(rest.find("\r\n") + 2)) {
            x.trace('>', rest.substr(0, rest.find("\r\n")));
        }
        x.trace('>', body);
        if (!started || ec) x.trace('*', "the request above was not sent whole");
    }
    if (!started) return false;
    if (ec) return fail(x, "write", ec);
    x.reply.progress = Progress::delivered;
    written = true;
    return true;
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

void traceHead(const Exchange& x) {
    const auto& head = x.parser->get();
    std::string status = "HTTP/" + std::to_string(head.version() / 10) + "." + std::to_string(head.version() % 10);
    x.trace('<', status.append(" ").append(std::to_string(head.result_int())).append(" ").append(view(head.reason())));
    for (const auto& field : head)
        x.trace('<', std::string(view(field.name_string())).append(": ").append(view(field.value())));
}

// Takes in the final head: its status, reason and Date, and when it came.
bool takeFinalHead(Exchange& x) {
    const auto& head = x.parser->get();
    x.reply.progress = Progress::headed;
    x.reply.headAt = std::chrono::system_clock::now();
    x.reply.status = head.result_int();
    x.reply.reason = view(head.reason());
    if (const auto date = head.find(http::field::date); date != head.end()) x.reply.date = view(date->value());
    return true;
}

// Reads one reply head into a new parser. The parser limits what waits in the buffer, not the
// fields it has already taken in, so the bytes that the head takes are counted here.
bool readOneHead(Exchange& x) {
    x.parser.emplace();
    x.parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(x.limits.maxHeadBytes, UINT32_MAX)));
    x.parser->body_limit(x.limits.maxReplyBytes);
    std::size_t taken = 0;
    while (!x.parser->is_header_done()) {
        error_code ec;
        http::async_read_some(*x.socket, x.buffer, *x.parser, [&](const error_code& error, std::size_t n) {
            ec = error;
            taken += n;
        });
        runIo(x, ec);
        // A declared length over the cap is found with the final head, which is complete.
        if (ec == http::error::body_limit) return takeFinalHead(x) && tooLarge(x);
        if (ec) return fail(x, "read", ec);
        if (taken > x.limits.maxHeadBytes) return fail(x, "read", http::error::header_limit);
    }
    if (x.trace) traceHead(x);
    return true;
}

// Reads reply heads until the final one: not 1xx, or 101, after which nothing more is waited for.
bool readHead(Exchange& x) {
    // The HTTP layer reads at most what the buffer has room for, 512 bytes when it is new.
    x.buffer.reserve(std::min(kReadChunk, x.limits.maxHeadBytes));
    for (int interim = 0;; ++interim) {
        if (!readOneHead(x)) return false;
        const unsigned status = x.parser->get().result_int();
        if (status / 100 != 1 || status == 101) return takeFinalHead(x);
        if (interim == kMaxInterimReplies) return fail(x, "", "too many interim replies");
    }
}

bool readBody(Exchange& x) {
    x.stage = kReadFailed;
    if (!beforeDeadline(x, "read")) return false;
    error_code ec;
    http::async_read(*x.socket, x.buffer, *x.parser, [&](const error_code& error, std::size_t) { ec = error; });
    runIo(x, ec);
    if (ec == http::error::body_limit) return tooLarge(x);
    return !ec || fail(x, "read", ec);
}

}  // namespace

bool requestWritten() { return written; }

Reply request(const ServiceAddress& where, std::string_view path, std::string_view body, const ExchangeLimits& limits,
              const Trace& trace, std::string_view reach) {
    Exchange x{limits, trace};
    x.reach = reach;
    if (std::string problem = addressProblem(where.address, x.address); !problem.empty()) {
        x.reply.failure = std::string(kCreateFailed) + ' ' + problem;
        x.reply.causeAt = kCreateFailed.size() + 1;
        return std::move(x.reply);
    }
    x.port = static_cast<unsigned short>(where.port);
    x.target = "POST http://" + x.address.shown + ':' + std::to_string(x.port) + std::string(path);
    x.reply.failure.reserve(kSendFailed.size() + x.target.size() + kMaxReason + 32);

    x.stage = kSendFailed;
    x.reply.progress = Progress::started;
    std::vector<tcp::endpoint> endpoints;
    const bool sent = guarded(
        x, "", [&] { return setUp(x) && resolve(x, endpoints) && connect(x, endpoints) && send(x, path, body); });
    if (sent && guarded(x, "read", [&] { return readHead(x); }) && guarded(x, "read", [&] { return readBody(x); })) {
        x.reply.progress = Progress::complete;
        x.reply.body = std::move(x.parser->get().body());
        error_code ignored;
        x.socket->shutdown(tcp::socket::shutdown_both, ignored);
    }
    return std::move(x.reply);
}

}  // namespace veycall
