#include "commands.hpp"

#include <string>

#include <boost/beast/http/status.hpp>

#include "ask.hpp"
#include "command_document.hpp"
#include "exit_status.hpp"
#include "indent.hpp"
#include "streams.hpp"

namespace veycall {
namespace {

// Prints a non-empty reply: as delivered with --raw, else indented and ended with a line break.
// False when printing stopped: standard output failed, or the time ran out.
bool printReply(std::string_view body, bool raw, const Deadline& limit) {
    if (body.empty()) return true;
    if (raw) return writeOut(body, limit);
    return indentChunks(body, [&](std::string_view piece) { return writeOut(piece, limit); }) && writeOut("\n", limit);
}

// The standard name of an HTTP status code ("Forbidden" for 403), or empty for a code without one.
std::string_view standardReason(unsigned status) {
    if (status > 999) return {};
    const auto name = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    return name == "<unknown-status>" ? std::string_view() : std::string_view(name.data(), name.size());
}

// Says what a status outside 2xx is, by its standard name, not the service's words.
void noteStatus(Messages& messages, unsigned status) {
    std::string text = "the service answered " + std::to_string(status);
    if (const std::string_view name = standardReason(status); !name.empty()) text.append(" (").append(name).append(")");
    if (status == 403) text += "; veycall --doctor says why";
    messages.note(text);
}

}  // namespace

int callService(const Call& call, std::initializer_list<BodyMember> members) {
    const Settings& settings = call.settings;
    Messages& messages = call.messages;
    const Question question{serviceOf(settings.target), {settings.serverAddr, settings.serverPort}, call.path, members};
    const AskRules rules{
        .deadline = settings.deadline, .deviceClock = settings.deviceClock, .passOverBody = settings.json};
    const Answers answers = std::move(ask({&question, 1}, rules, messages, call.delivered).front());
    const Reply& reply = answers.deciding().reply;
    const int answered = exitStatusOf(reply.progress, reply.status, true);
    if (answered == kRefused) noteStatus(messages, reply.status);
    if (!reply.ok() && !settings.json) messages.line(reply.failure);
    if (settings.json) return printDocument({call.word, call.argument}, answers, settings, messages);
    if (!reply.ok()) return answered;
    const bool printed = printReply(reply.body, settings.raw, settings.deadline);
    if (!printed && outputState() == StreamState::timedOut) messages.noteTimeOut();
    return exitStatusOf(reply.progress, reply.status, printed);
}

}  // namespace veycall
