#include "commands.hpp"

#include <string>

#include <boost/beast/http/status.hpp>

#include "exit_status.hpp"
#include "judge.hpp"

namespace veycall {
namespace {

// The standard name of an HTTP status code ("Forbidden" for 403), or empty for a code without one.
std::string_view standardReason(unsigned status) {
    // HTTP codes have three digits, so 1000 and up get no name without a lookup.
    if (status > 999) return {};
    const auto name = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    // Beast names an unknown code with a placeholder; empty instead makes noteStatus leave out the
    // parentheses.
    return name == "<unknown-status>" ? std::string_view() : std::string_view(name.data(), name.size());
}

// Says what a status outside 2xx is, by its standard name, not the service's words.
void noteStatus(Output& output, unsigned status) {
    std::string text = "the service answered " + std::to_string(status);
    if (const std::string_view name = standardReason(status); !name.empty()) text.append(" (").append(name).append(")");
    if (status == 403) text += "; veycall --doctor says why";
    output.note(text);
}

}  // namespace

ServiceReport commandReport(const Call& call, const Answers& answers) {
    const Mask& mask = call.asking.mask;
    ServiceReport report =
        judge(answers, call.service, call.where.port, Purpose::command, mask, call.asking.rules.deviceClock);
    report.command = call.command.word;
    if (call.argument) report.argument = mask.masked(*call.argument);
    report.address = mask.masked(call.where.address);
    if (!answers.deciding().reply.ok()) report.lines.push_back(report.decided().failure);
    return report;
}

int callService(const Call& call, std::initializer_list<BodyMember> members) {
    const Question question{call.service, call.where, call.command.path, members};
    const Answers& answers = ask({&question, 1}, call.asking).front();
    const ServiceReport report = commandReport(call, answers);
    const Heard& decided = report.decided();
    if (statusOf(decided.finding) == kRefused) noteStatus(call.asking.output, *decided.status);
    const bool whole = call.asking.output.command(report, answers.deciding().reply);
    return exitStatusOf(decided.finding, whole);
}

int sendArgument(const Call& call) {
    if (!call.argument) return callService(call, {});
    return callService(call, {{call.command.member, *call.argument}});
}

}  // namespace veycall
