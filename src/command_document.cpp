#include "command_document.hpp"

#include <string>

#include "exit_status.hpp"
#include "findings.hpp"
#include "report_json.hpp"
#include "streams.hpp"

namespace veycall {

int printDocument(const Call& call, const Answers& answers) {
    const Settings& settings = call.settings;
    ServiceReport report;
    report.command = call.word;
    if (call.argument) report.argument = call.messages.masked(*call.argument);
    report.service = serviceOf(settings.target).name;
    report.address = settings.serverAddr;
    report.port = settings.serverPort;
    const Asked asked{serviceOf(settings.target), settings.serverPort, false, answers.signedFor, {}, true,
                      settings.deviceClock};
    readAnswer(answers.first, answers.firstTook, asked, call.messages, report);
    if (answers.second) {
        readDeviceClockAnswer(*answers.second, answers.secondTook, answers.deviceSecond, asked, call.messages, report);
    }
    const Reply& decided = answers.second ? *answers.second : answers.first;
    if (!decided.ok()) report.lines.push_back(call.messages.masked(decided.failure));

    const auto write = [&](std::string_view piece) { return writeOut(piece, settings.deadline); };
    bool whole = write(commandJsonHead(report));
    whole = whole && (decided.ok() ? writeBody(decided.body, report.bodyIsJson.value_or(false), write) : write("null"));
    whole = whole && write("}\n");
    if (!whole && outputState() == StreamState::timedOut) call.messages.noteTimeOut();
    return exitStatusOf(decided.progress, decided.status, whole);
}

}  // namespace veycall
