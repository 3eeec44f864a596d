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

// Why a complete 403, whose Date says device (when it reads), calls for no resend, for -v; empty
// when it does.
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
    answers.deviceClock = asking.rules.deviceClock;
    const std::int64_t second = unixSecondsNow();
    const std::string magic = sign(asking.mask, target, second);
    noteSigned(asking.output, second);
    // A refusal's head may guess the magic of the device's second: its trace waits for the resend's.
    if (asking.rules.deviceClock) asking.output.holdTrace();
    exchange(question, second, magic, asking, answers.first);
    if (!asking.rules.deviceClock) return;
    if (const std::optional<Resend> resend = resendFor(answers.first, asking, target)) {
        exchange(question, resend->second, resend->magic, asking, answers.second.emplace(),
                 answers.first.reply.connectedTo);
    }
}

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

std::optional<Resend> resendFor(const Answer& first, const Asking& asking, Target target) {
    Output& output = asking.output;
    if (!first.reply.ok() || first.reply.status != 403) {
        output.releaseTrace();
        return std::nullopt;
    }
    if (const std::string why = whyNotResent(first); !why.empty()) {
        output.releaseTrace();
        output.note(why);
        return std::nullopt;
    }
    const std::int64_t device = *first.deviceSecond;
    const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - first.reply.headAt);
    const std::int64_t second = device + since.count();
    std::string magic = sign(asking.mask, target, second);
    output.releaseTrace();
    output.note("the device's Date says Unix second " + std::to_string(device) + " when the magic was signed for " +
                std::to_string(first.signedFor) + ": the refusal is the clocks', so the command goes again, signed " +
                "with the device's clock");
    // Writing the trace may have taken the time.
    if (passed(asking.rules.deadline)) {
        output.note("the time limit (--max-time) ran out before the command could go again");
        return std::nullopt;
    }
    noteSigned(output, second);
    return Resend{second, std::move(magic)};
}

}  // namespace veycall
