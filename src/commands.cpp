#include "commands.hpp"

#include <string>

#include "indent.hpp"
#include "output.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

// The trace of -v: each line after its mark, outside bytes escaped, the magic masked.
Trace traceFor(const std::string& magic) {
    return [&magic](char kind, std::string_view line) {
        std::string text(1, kind);
        if (!line.empty()) {
            text += ' ';
            appendPrintable(text, line);
        }
        for (std::size_t at; (at = text.find(magic)) != std::string::npos;) {
            text.replace(at, magic.size(), magic.size(), '*');
        }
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

void noteTimeOut() { note("the time limit (--max-time) ran out"); }

}  // namespace

void printLine(std::string_view line) {
    writeOut(line);
    writeOut("\n");
}

void note(std::string_view text) {
    if (settings.verbose) writeErr(std::string("* ").append(text).append("\n"));
}

int callService(std::string_view path, std::initializer_list<BodyMember> members) {
    ExchangeLimits limits;
    if (settings.maxTime) limits.deadline = Clock::now() + *settings.maxTime;
    const std::int64_t second = unixSecondsNow();
    const std::string magic = calcSign(settings.target, second);
    Trace trace;
    if (settings.verbose) {
        note("magic computed for Unix second " + std::to_string(second));
        trace = traceFor(magic);
    }
    const Reply reply = request(settings, path, requestBody(magic, members), limits, trace);
    if (!reply.ok) {
        printLine(reply.failure);
        if (reply.timedOut) noteTimeOut();
        return 1;
    }
    if (limits.deadline) setOutputDeadline(*limits.deadline);
    const bool printed = printReply(reply.body);
    if (!printed && limits.deadline && Clock::now() >= *limits.deadline) noteTimeOut();
    const bool success = reply.status / 100 == 2;
    if (!success) note("the service answered " + std::to_string(reply.status));
    return printed && success ? 0 : 1;
}

}  // namespace veycall
