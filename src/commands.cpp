#include "commands.hpp"

#include <algorithm>
#include <string>

#include <boost/beast/http/status.hpp>

#include "exchange.hpp"
#include "exit_status.hpp"
#include "http_date.hpp"
#include "indent.hpp"
#include "output.hpp"

namespace veycall {
namespace {

// The trace of -v for an exchange signed with magic: each line after its mark on standard error,
// outside bytes escaped, the magic masked in any letter case.
Trace traceFor(std::string magic) {
    return [magic = std::move(magic)](char kind, std::string_view line) {
        std::string text(1, kind);
        if (!line.empty()) {
            text += ' ';
            appendPrintable(text, line);
        }
        maskMagic(text, magic);
        writeErr(text + '\n');
    };
}

// Prints a non-empty reply: as delivered with --raw, else indented and ended with a line break.
// False when printing stopped: standard output failed, or the time ran out.
bool printReply(std::string_view body) {
    if (body.empty()) return true;
    if (settings.raw) return writeOut(body);
    return indentChunks(body, writeOut) && writeOut("\n");
}

// The standard name of an HTTP status code ("Forbidden" for 403), or empty for a code without one.
std::string_view standardReason(unsigned status) {
    if (status > 999) return {};
    const auto name = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    return name == "<unknown-status>" ? std::string_view() : std::string_view(name.data(), name.size());
}

// Says what a status outside 2xx is, by its standard name, not the service's words.
void noteStatus(unsigned status) {
    std::string text = "the service answered " + std::to_string(status);
    if (const std::string_view name = standardReason(status); !name.empty()) text.append(" (").append(name).append(")");
    if (status == 403) text += "; veycall --doctor says why";
    note(text);
}

void writeMessage(std::string_view text, std::string_view end) {
    if (settings.raw && !settings.doctor) {
        writeErr(text, end);
    } else {
        writeOutLine(text, end);
    }
}

}  // namespace

void noteTimeOut() { note("the time limit (--max-time) ran out"); }

void maskMagic(std::string& text, std::string_view magic) {
    std::string folded(text.size(), ' ');
    std::transform(text.begin(), text.end(), folded.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (std::size_t at = 0; (at = folded.find(magic, at)) != std::string::npos; at += magic.size()) {
        text.replace(at, magic.size(), magic.size(), '*');
    }
}

void printMessage(std::string_view text) { writeMessage(text, {}); }

void printLine(std::string_view line) { writeMessage(line, "\n"); }

void note(std::string_view text) {
    if (settings.verbose) writeErr(std::string("* ").append(text), "\n");
}

std::string signRequest(Target target, Trace& trace, std::int64_t second) {
    std::string magic = calcSign(target, second);
    if (settings.verbose) {
        note("magic computed for Unix second " + std::to_string(second));
        trace = traceFor(magic);
    }
    return magic;
}

int exchangeStatus(const Reply& reply) {
    if (reply.progress >= Progress::headed && reply.status / 100 != 2) return kRefused;
    if (reply.ok()) return kDone;
    if (reply.delivered()) return kNoCompleteReply;
    return reply.progress == Progress::refused ? kNotTaken : kNotDelivered;
}

namespace {

// The device's second to sign a resend for, by the rule of resendWithDeviceClock.
std::optional<std::int64_t> deviceSecond(const Reply& reply, std::int64_t signedFor) {
    if (!reply.ok() || reply.status != 403 || !reply.date) return std::nullopt;
    const std::int64_t headSecond = unixSecondOf(reply.headAt);
    const std::optional<std::int64_t> device = parseHttpDate(*reply.date, headSecond);
    // Ahead by 32 s or more of the head's second, or behind by 31 s or more of the signed one: no
    // delay of the exchange and no rounding to whole seconds can have put the magic in the window.
    if (!device || (*device < headSecond + 32 && *device > signedFor - 31)) return std::nullopt;
    note("the device's Date says Unix second " + std::to_string(*device) + " when the magic was signed for " +
         std::to_string(signedFor) + ": the refusal is the clocks', so the command goes again, signed with the " +
         "device's clock");
    const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - reply.headAt);
    return *device + since.count();
}

}  // namespace

std::optional<Resent> resendWithDeviceClock(const Reply& first, std::int64_t signedFor, const Settings& where,
                                           std::string_view path, std::initializer_list<BodyMember> members,
                                           const ExchangeLimits& limits) {
    const std::optional<std::int64_t> second = deviceSecond(first, signedFor);
    if (!second) return std::nullopt;
    if (limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline) {
        note("the time limit (--max-time) ran out before the command could go again");
        return std::nullopt;
    }
    Trace trace;
    std::string magic = signRequest(where.target, trace, *second);
    Reply reply = request(where, path, requestBody(magic, members), limits, trace, first.reached);
    return Resent{std::move(reply), std::move(magic)};
}

int callService(std::string_view path, std::initializer_list<BodyMember> members) {
    ExchangeLimits limits;
    limits.deadline = settings.deadline;
    Trace trace;
    const std::int64_t signedFor = unixSecondsNow();
    const std::string magic = signRequest(settings.target, trace, signedFor);
    Reply reply = request(settings, path, requestBody(magic, members), limits, trace);
    if (settings.deviceClock) {
        if (std::optional<Resent> again = resendWithDeviceClock(reply, signedFor, settings, path, members, limits)) {
            reply = std::move(again->reply);
        }
    }
    const int status = exchangeStatus(reply);
    if (status == kRefused) noteStatus(reply.status);
    if (!reply.ok()) {
        printLine(reply.failure);
        if (reply.timedOut) noteTimeOut();
        return status;
    }
    if (printReply(reply.body)) return status;
    if (outputState() == StreamState::timedOut) noteTimeOut();
    return status == kDone ? kNotPrinted : status;
}

}  // namespace veycall
