#include "command_document.hpp"

#include <string>

#include "exit_status.hpp"
#include "findings.hpp"
#include "report_json.hpp"
#include "streams.hpp"

namespace veycall {
namespace {

// The largest body of a document that goes out in one write.
constexpr std::size_t kOneWrite = 64 * 1024;

}  // namespace

int printDocument(const Asking& command, const Answers& answers, const Settings& settings, Messages& messages) {
    ServiceReport report;
    report.command = command.word;
    if (command.argument) report.argument = messages.masked(*command.argument);
    report.service = serviceOf(settings.target).name;
    report.address = settings.serverAddr;
    report.port = settings.serverPort;
    const Asked asked{serviceOf(settings.target), settings.serverPort, false, answers.signedFor, {}, true,
                      settings.deviceClock};
    readAnswer(answers.first, answers.firstTook, asked, messages, report);
    if (answers.second) {
        readDeviceClockAnswer(*answers.second, answers.secondTook, answers.deviceSecond, asked, messages, report);
    }
    const Reply& decided = answers.second ? *answers.second : answers.first;
    if (!decided.ok()) report.lines.push_back(messages.masked(decided.failure));

    // Written as the program's own lines are, with their grace past the time limit: the document
    // is what the run says. A document of a few kilobytes goes out in one write, a larger one in
    // pieces, never through a copy of a large body.
    std::string document = commandJsonHead(report);
    const auto write = [&](std::string_view piece) { return writeOutLine(piece, {}, settings.deadline); };
    bool whole = true;
    if (!decided.ok()) {
        whole = writeOutLine(document + "null}", "\n", settings.deadline);
    } else if (decided.body.size() <= kOneWrite) {
        writeBody(decided.body, report.bodyIsJson.value_or(false), [&](std::string_view piece) {
            document.append(piece);
            return true;
        });
        whole = writeOutLine(document + "}", "\n", settings.deadline);
    } else {
        whole = write(document) && writeBody(decided.body, report.bodyIsJson.value_or(false), write) &&
                writeOutLine("}", "\n", settings.deadline);
    }
    if (!whole && outputState() == StreamState::timedOut) messages.noteTimeOut();
    return exitStatusOf(decided.progress, decided.status, whole);
}

}  // namespace veycall
