#include "exchange_io.hpp"

#include <boost/beast/core/error.hpp>

namespace veycall::exchange {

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

bool beforeDeadline(Exchange& x, std::string_view operation) {
    return !passed(x.limits.deadline) || timedOut(x, operation);
}

void runIo(Exchange& x, Operation& op, const Operation* orUntil) {
    x.io->restart();
    const auto until = x.expiry.value_or(std::chrono::steady_clock::time_point::max());
    const auto ended = [&] { return op.done || (orUntil != nullptr && orUntil->done); };
    while (!ended() && x.io->run_one_until(until) > 0) {
    }
    if (ended()) return;
    error_code ignored;
    x.socket->cancel(ignored);
    while (!op.done && x.io->run_one() > 0) {
    }
    if (op.ec == asio::error::operation_aborted) op.ec = beast::error::timeout;
}

}  // namespace veycall::exchange
