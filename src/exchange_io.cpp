#include "exchange_io.hpp"

#include <boost/beast/core/error.hpp>

namespace veycall::exchange {
namespace {

// How long the handlers left after the expiry may take to finish: they run no I/O.
constexpr auto kDrain = std::chrono::milliseconds(10);

}  // namespace

bool fail(Exchange& x, std::string_view operation, std::string_view why, FailureKind kind) {
    x.reply.failureKind = kind;
    std::string& line = x.reply.failure;
    line.assign(x.stage).append(" ").append(x.url).append(": ");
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
    const FailureKind kind =
        ec == asio::error::connection_refused ? FailureKind::connectionRefused : FailureKind::other;
    return fail(x, operation, ec.message(text, sizeof text), kind);
}

bool beforeDeadline(Exchange& x, std::string_view operation) {
    return !passed(x.limits.deadline) || timedOut(x, operation);
}

void runIo(Exchange& x, Operation& op, const Operation* orUntil) {
    x.io->restart();
    const auto until = x.expiry ? *x.expiry : std::chrono::steady_clock::time_point::max();
    const auto ended = [&] { return op.done || (orUntil != nullptr && orUntil->done); };
    while (!ended() && x.io->run_one_until(until) > 0) {
    }
    if (ended()) return;
    // A cancel would stop only what waits on the socket: a composed read whose next step is already
    // queued would start another and go on. Closed, the socket ends every operation on it, and any
    // later one at once, so the handlers that remain only finish.
    error_code ignored;
    x.socket->close(ignored);
    while (!op.done && x.io->run_one_for(kDrain) > 0) {
    }
    if (!op.done || op.ec) op.ec = beast::error::timeout;
}

}  // namespace veycall::exchange
