#include "ask.hpp"

#include "device_clock.hpp"
#include "exchange.hpp"
#include "text.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

// The magic for target at second, masked from now on.
std::string sign(Mask& mask, Target target, std::int64_t second) {
    std::string magic = calcSign(target, second);
    mask.add(magic);
    return magic;
}

void noteSigned(Output& output, std::int64_t second) {
    output.note("magic computed for Unix second " + std::to_string(second));
}

// Why a complete 403 calls for no resend, for -v; empty when it does.
std::string whyNotResent(const Answer& answer) {
    const Reply& reply = answer.reply;
    const std::string tail = ", so the command does not go again";
    if (!reply.date) return "the refusal has no Date header" + tail;
    if (reply.dateRepeated)
        return "the refusal has more than one Date header, which proves nothing of the clocks" + tail;
    if (!answer.deviceSecond) return "the refusal's Date header " + inQuotes(*reply.date) + " cannot be read" + tail;
    if (!clocksExplainRefusal(*answer.deviceSecond, unixSecondOf(reply.headAt), answer.signedFor)) {
        return "the device's Date says Unix second " + std::to_string(*answer.deviceSecond) +
               " when the magic was signed for " + std::to_string(answer.signedFor) +
               ": the clocks may be close enough, so the refusal proves nothing of them" + tail;
    }
    return {};
}

// The bounds of one exchange that starts now.
ExchangeLimits limitsOf(const AskRules& rules) {
    if (!rules.bounds) return {rules.deadline};
    return {earliest(rules.deadline, Clock::now() + rules.bounds->exchange), rules.bounds->connect};
}

// One exchange of question, signed with magic for second, into answer; reach as request takes it.
void exchange(const Question& question, std::int64_t second, std::string_view magic, const Asking& asking,
              Answer& answer, std::string_view reach = {}) {
    const auto started = Clock::now();
    answer.signedFor = second;
    answer.reply = request(question.where, question.path, requestBody(magic, question.members), limitsOf(asking.rules),
                           asking.output.trace(), reach);
    answer.took = Clock::now() - started;
    answer.deviceSecond = deviceSecondOf(answer.reply);
    if (answer.reply.timedOut) asking.output.noteTimeOut();
}

void askOne(const Question& question, const Asking& asking, Answers& answers) {
    const Target target = question.service.target;
    Output& output = asking.output;
    const std::int64_t second = unixSecondsNow();
    const std::string magic = sign(asking.mask, target, second);
    noteSigned(output, second);
    // A refusal's head may guess the magic of the device's second: its trace waits for the resend's.
    if (asking.rules.deviceClock) output.holdTrace();
    exchange(question, second, magic, asking, answers.first);
    if (!asking.rules.deviceClock) return;
    const Resend resend = resendFor(answers.first, std::chrono::system_clock::now());
    const std::string again = resend.second ? sign(asking.mask, target, *resend.second) : std::string();
    output.releaseTrace();
    if (!resend.note.empty()) output.note(resend.note);
    if (!resend.second) return;
    // Writing the trace may have taken the time.
    if (passed(asking.rules.deadline)) {
        return output.note("the time limit (--max-time) ran out before the command could go again");
    }
    noteSigned(output, *resend.second);
    exchange(question, *resend.second, again, asking, answers.second.emplace(), answers.first.reply.connectedTo);
}

// A reply that is not ok leaves body empty, which tells "not checked" apart from a check that
// found a fault.
void passOverBody(Answer& answer, const Deadline& deadline) {
    if (answer.reply.ok()) answer.body = checkJson(answer.reply.body, deadline);
}

}  // namespace

std::span<const Answers> ask(std::span<const Question> questions, const Asking& asking) {
    // Room for every answer before the first request, so that none is lost once it has come.
    std::vector<Answers>& asked = asking.asked;
    asked.reserve(asked.size() + questions.size());
    const std::size_t from = asked.size();
    // A reply to one question may guess a magic that only a later one signs.
    const bool holdAll = questions.size() > 1;
    if (holdAll) asking.output.holdAll();
    for (const Question& question : questions) askOne(question, asking, asked.emplace_back());
    if (holdAll) asking.output.releaseAll();
    const std::span<Answers> got = std::span(asked).subspan(from);
    if (asking.rules.passOverBody) {
        for (Answers& answers : got) {
            passOverBody(answers.first, asking.rules.deadline);
            if (answers.second) passOverBody(*answers.second, asking.rules.deadline);
        }
    }
    return got;
}

Resend resendFor(const Answer& first, std::chrono::system_clock::time_point now) {
    if (!first.reply.ok() || first.reply.status != 403) return {};
    if (std::string why = whyNotResent(first); !why.empty()) return {std::nullopt, std::move(why)};
    const std::int64_t device = *first.deviceSecond;
    const auto since = std::chrono::floor<std::chrono::seconds>(now - first.reply.headAt);
    return {device + since.count(), "the device's Date says Unix second " + std::to_string(device) +
                                        " when the magic was signed for " + std::to_string(first.signedFor) +
                                        ": the refusal is the clocks', so the command goes again, signed with " +
                                        "the device's clock"};
}

}  // namespace veycall
