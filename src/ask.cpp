/*
 * Signs and sends each question in turn, and under the device clock may send it a second time with
 * a magic for the device's second. askOne holds the trace before the first exchange, and resendFor
 * decides on the repeat and lets the trace go. Each magic is registered with the output before any
 * text that could contain it is released, and that order must stay. The pass over the bodies comes
 * last, after every exchange.
 */
#include "ask.hpp"

#include "device_clock.hpp"
#include "exchange.hpp"
#include "text.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

// The magic for target at second, masked from now on. With -v, notes the second.
std::string sign(Output& output, Target target, std::int64_t second) {
    std::string magic = calcSign(target, second);
    output.addMagic(magic);
    output.note("magic computed for Unix second " + std::to_string(second));
    return magic;
}

// Why a complete 403, whose Date says device (when it reads), calls for no resend, for -v; empty
// when it does.
std::string whyNotResent(const Reply& reply, const std::optional<std::int64_t>& device, std::int64_t signedFor) {
    const std::string tail = ", so the command does not go again";
    if (!reply.date) return "the refusal has no Date header" + tail;
    if (reply.dateRepeated)
        return "the refusal has more than one Date header, which proves nothing of the clocks" + tail;
    if (!device) return "the refusal's Date header " + inQuotes(*reply.date) + " cannot be read" + tail;
    // The order of these checks matters: the date is quoted and device is read only after the
    // lines above have ruled out their absence.
    if (!clocksExplainRefusal(*device, unixSecondOf(reply.headAt), signedFor)) {
        return "the device's Date says Unix second " + std::to_string(*device) + " when the magic was signed for " +
               std::to_string(signedFor) + ": the clocks may be close enough, so the refusal proves nothing of them" +
               tail;
    }
    return {};
}

// The bounds of one exchange that starts now.
ExchangeLimits limitsOf(const AskRules& rules) {
    if (!rules.setUpBounds) return {rules.deadline};
    // The ten seconds count from the start of this exchange, so a resend gets its own ten, while
    // the run's deadline still cuts both short.
    return {earliest(rules.deadline, Clock::now() + std::chrono::seconds(10)), std::chrono::seconds(5)};
}

// One exchange of question, signed with magic; reach as request takes it.
Answer exchange(const Question& question, std::string_view magic, const AskRules& rules, Output& output,
                bool& delivered, std::string_view reach = {}) {
    const auto started = Clock::now();
    Answer answer;
    answer.reply = request(question.where, question.path, requestBody(magic, question.members), limitsOf(rules),
                           output.trace(), reach);
    answer.took = Clock::now() - started;
    // Once true it stays true: a later exchange that fails to go out must not hide that an earlier
    // request was delivered.
    delivered = delivered || answer.reply.delivered();
    if (answer.reply.timedOut) output.noteTimeOut();
    return answer;
}

Answers askOne(const Question& question, const AskRules& rules, Output& output, bool& delivered) {
    const Target target = question.service.target;
    Answers answers;
    answers.signedFor = unixSecondsNow();
    answers.deviceClock = rules.deviceClock;
    const std::string magic = sign(output, target, answers.signedFor);
    // A refusal's head may guess the magic of the device's second: its trace waits for the resend's.
    if (rules.deviceClock) output.holdTrace();
    answers.first = exchange(question, magic, rules, output, delivered);
    if (!rules.deviceClock) return answers;
    // Each return of resendFor releases the trace held above, so it is called for successful
    // replies as well as for refusals.
    if (const std::optional<Resend> resend =
            resendFor(answers.first.reply, answers.signedFor, rules.deadline, output, target)) {
        answers.second = exchange(question, resend->magic, rules, output, delivered, answers.first.reply.connectedTo);
        answers.deviceSecond = resend->second;
    }
    return answers;
}

// A reply that is not ok leaves body empty, which tells "not checked" apart from a check that
// found a fault.
void passOverBody(Answer& answer, const Deadline& deadline) {
    if (answer.reply.ok()) answer.body = checkJson(answer.reply.body, deadline);
}

}  // namespace

std::vector<Answers> ask(std::span<const Question> questions, const AskRules& rules, Output& output, bool& delivered) {
    // A reply to one question may guess a magic that only a later one signs.
    const bool holdAll = questions.size() > 1;
    if (holdAll) output.holdAll();
    std::vector<Answers> got;
    for (const Question& question : questions) got.push_back(askOne(question, rules, output, delivered));
    if (holdAll) output.releaseAll();
    // This runs after the exchanges, so the time it needs is not part of any answer's took and
    // delays no request.
    if (rules.passOverBody) {
        for (Answers& answers : got) {
            passOverBody(answers.first, rules.deadline);
            if (answers.second) passOverBody(*answers.second, rules.deadline);
        }
    }
    return got;
}

// The device's present second is its Date plus the whole seconds since the head arrived. With a
// Date of 1000, a head that came at local 5000.2 and a local time of 5001.5, the gap of 1.3 floors
// to 1 and the request is signed for 1001. Only a difference of local times is used, so a local
// clock that is wrong by a constant does no harm.
std::optional<Resend> resendFor(const Reply& first, std::int64_t signedFor, const Deadline& deadline, Output& output,
                                Target target) {
    if (!first.ok() || first.status != 403) {
        output.releaseTrace();
        return std::nullopt;
    }
    const std::optional<std::int64_t> read = deviceSecondOf(first);
    // An empty why also means that read holds a value, which the dereference below relies on.
    if (const std::string why = whyNotResent(first, read, signedFor); !why.empty()) {
        output.releaseTrace();
        output.note(why);
        return std::nullopt;
    }
    const std::int64_t device = *read;
    const auto since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - first.headAt);
    const std::int64_t second = device + since.count();
    std::string magic = calcSign(target, second);
    // The mask must know the new magic before the trace is released, because the first reply's
    // head may contain the same text.
    output.addMagic(magic);
    output.releaseTrace();
    output.note("the device's Date says Unix second " + std::to_string(device) + " when the magic was signed for " +
                std::to_string(signedFor) + ": the refusal is the clocks', so the command goes again, signed " +
                "with the device's clock");
    // Writing the trace may have taken the time.
    if (passed(deadline)) {
        output.note("the time limit (--max-time) ran out before the command could go again");
        return std::nullopt;
    }
    output.note("magic computed for Unix second " + std::to_string(second));
    return Resend{second, std::move(magic)};
}

}  // namespace veycall
