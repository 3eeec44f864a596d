#include "exchange.hpp"

#include <array>
#include <vector>

#include <boost/asio/write.hpp>

#include "exchange_io.hpp"
#include "reply_reading.hpp"
#include "service_client.hpp"

namespace veycall {
namespace {

using namespace exchange;
using Clock = std::chrono::steady_clock;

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
        Operation connecting;
        x.socket->async_connect(endpoint, connecting.handler());
        runIo(x, connecting);
        ec = connecting.ec;
        if (!ec) {
            // A connection made once the time was up is of no use: the request cannot follow.
            if (!beforeDeadline(x, "connect")) return false;
            x.reply.connectTime = Clock::now() - started;
            x.reply.connectedTo = endpoint.address().to_string();
            x.reply.progress = Progress::connected;
            return true;
        }
    }
    return fail(x, "connect", ec);
}

void traceRequest(const Exchange& x, std::string_view body) {
    if (!x.trace) return;
    for (std::string_view rest = x.head; !rest.empty(); rest.remove_prefix(rest.find("\r\n") + 2)) {
        x.trace('>', rest.substr(0, rest.find("\r\n")));
    }
    x.trace('>', body);
}

// Whether any byte of a reply has come.
bool answering(const Exchange& x) { return x.replyBytes > 0 || x.buffer.size() > 0; }

// Starts writing the request (the head that the services expect, byte for byte, and the body)
// and runs it until it has ended or the service has begun to answer (RFC 9112 section 9.5: a
// service may answer before it has read the request whole). The request is traced once it has
// ended or been answered. False when the deadline ended the exchange before the first byte.
bool startSending(Exchange& x, std::string_view path, std::string_view body) {
    x.head = requestHead(path, x.address.inHeader, x.port, body.size());
    if (!beforeDeadline(x, "write")) {
        traceRequest(x, body);
        if (x.trace) x.trace('*', "the request above was not sent whole");
        return false;
    }
    x.expiry = x.limits.deadline;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(x.head), asio::buffer(body)};
    asio::async_write(*x.socket, buffers, x.write.handler());
    Operation watch;
    x.socket->async_wait(Socket::wait_read, watch.handler());
    runIo(x, x.write, &watch);  // at the deadline, both end
    if (x.write.done && !watch.done) {
        error_code ignored;
        x.socket->cancel(ignored);
        runIo(x, watch);
    }
    traceRequest(x, body);
    return true;
}

// Ends the write once the reply has been read as far as it could, and says how far the request
// went: true when it was written whole or answered, so that what was read stands; false, with the
// write's failure as the report, when it did not go out whole and no byte of a reply came.
bool endSending(Exchange& x, bool answered) {
    if (!x.write.done) {
        // A final head (or a reply cut short) before the request was whole: stop sending.
        if (answering(x)) {
            error_code ignored;
            x.socket->shutdown(tcp::socket::shutdown_send, ignored);
        }
        runIo(x, x.write);
    }
    const bool whole = !x.write.ec;
    if (whole || answering(x)) {
        if (x.reply.progress < Progress::delivered) x.reply.progress = Progress::delivered;
    }
    if (!whole && x.trace) {
        x.trace('*', answering(x) ? "the service answered before the request was written whole"
                                  : "the request above was not sent whole");
    }
    if (whole || answering(x)) return answered;
    x.stage = kSendFailed;
    return fail(x, "write", x.write.ec);
}

}  // namespace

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
    x.url = "POST http://" + x.address.shown + ':' + std::to_string(x.port) + std::string(path);
    x.reply.shownAddress = x.address.shown;
    x.reply.failure.reserve(kSendFailed.size() + x.url.size() + kMaxReason + 32);

    x.stage = kSendFailed;
    x.reply.progress = Progress::started;
    std::vector<tcp::endpoint> endpoints;
    const bool started = guarded(x, "", [&] {
        return setUp(x) && resolve(x, endpoints) && connect(x, endpoints) && startSending(x, path, body);
    });
    if (!started) return std::move(x.reply);
    // Read what the service sends, even when the request did not go out whole.
    const bool headed = guarded(x, "read", [&] { return readHead(x); });
    if (guarded(x, "write", [&] { return endSending(x, headed); }) && guarded(x, "read", [&] { return readBody(x); })) {
        x.reply.progress = Progress::complete;
        x.reply.body = std::move(x.parser->get().body());
        error_code ignored;
        x.socket->shutdown(tcp::socket::shutdown_both, ignored);
    }
    return std::move(x.reply);
}

}  // namespace veycall
