// The judge, in process: from answers made by hand to the finding, the exit status its row gives,
// and the report's fields; the device's clock and --device-clock's second answer; outside
// text masked and capped.
#include <gtest/gtest.h>

#include <ctime>

#include "ask.hpp"
#include "device_clock.hpp"
#include "judge.hpp"
#include "service_client.hpp"

namespace veycall {
namespace {

using namespace std::chrono_literals;

// The head's moment: a whole second, so that the clock's skew is exact.
const auto kHeadAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
const std::int64_t kHeadSecond = 1'700'000'000;

std::string httpDate(std::int64_t second) {
    const std::time_t at = second;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// A reply that got as far as progress, with status and a Date skew seconds from the head's second
// (none without one).
Reply replyOf(Progress progress, unsigned status = 0, std::optional<std::int64_t> skew = 0) {
    Reply reply;
    reply.progress = progress;
    if (progress >= Progress::started) reply.failure = "failed, POST http://127.0.0.1:9999/veyipkSvr/list: cause";
    if (progress >= Progress::connected) reply.connectTime = 3ms;
    if (progress < Progress::headed) return reply;
    reply.status = status;
    reply.reason = "Reason";
    reply.headAt = kHeadAt;
    if (skew) reply.date = httpDate(kHeadSecond + *skew);
    if (progress == Progress::complete) reply.body = "{}";
    return reply;
}

// The answer to a request signed for signedFor, as the ask unit makes it.
Answer answerOf(Reply reply, std::chrono::milliseconds took, std::optional<JsonCheck> pass = JsonCheck::json,
                std::int64_t signedFor = kHeadSecond) {
    Answer answer;
    answer.signedFor = signedFor;
    answer.reply = std::move(reply);
    answer.took = took;
    answer.deviceSecond = deviceSecondOf(answer.reply);
    if (answer.reply.ok()) answer.body = pass;
    return answer;
}

Answers answersOf(Reply first, std::optional<JsonCheck> pass = JsonCheck::json) {
    Answers answers;
    answers.first = answerOf(std::move(first), 12ms, pass);
    return answers;
}

TEST(Judge, EachFindingWithItsStatusAndFields) {
    struct Case {
        const char* name;
        Reply reply;
        Purpose purpose;
        Finding finding;
        int status;  // the exit status of the run when its reply or report is printed whole
    };
    const Case cases[] = {
        {"address not taken", replyOf(Progress::notTaken), Purpose::command, Finding::badAddress, 1},
        {"no connection", replyOf(Progress::started), Purpose::command, Finding::noConnection, 2},
        {"connected, not sent", replyOf(Progress::connected), Purpose::setUpCheck, Finding::notSent, 2},
        {"sent, no reply", replyOf(Progress::delivered), Purpose::command, Finding::noReply, 4},
        {"a 2xx head, its body cut", replyOf(Progress::headed, 200), Purpose::command, Finding::incompleteReply, 4},
        {"a 2xx reply", replyOf(Progress::complete, 200), Purpose::command, Finding::healthy, 0},
        {"204", replyOf(Progress::complete, 204), Purpose::setUpCheck, Finding::healthy, 0},
        {"403, the clocks 2 h apart", replyOf(Progress::complete, 403, 7200), Purpose::command, Finding::refusedClock,
         3},
        {"403, a clock 31 s behind the signed second", replyOf(Progress::complete, 403, -31), Purpose::command,
         Finding::refusedClock, 3},
        {"403, the clocks agree", replyOf(Progress::complete, 403, 4), Purpose::command, Finding::refusedSigningText,
         3},
        {"403, 10 s apart", replyOf(Progress::complete, 403, 10), Purpose::command, Finding::refusedEither, 3},
        {"403 without a Date", replyOf(Progress::complete, 403, std::nullopt), Purpose::command, Finding::refusedEither,
         3},
        {"403, its body cut", replyOf(Progress::headed, 403, 0), Purpose::command, Finding::refusedSigningText, 3},
        {"404 to the set-up check", replyOf(Progress::complete, 404), Purpose::setUpCheck, Finding::notThisService, 3},
        {"404 to a command: its own answer", replyOf(Progress::complete, 404), Purpose::command, Finding::otherStatus,
         3},
        {"500", replyOf(Progress::complete, 500), Purpose::setUpCheck, Finding::otherStatus, 3},
        {"a 1xx final head", replyOf(Progress::complete, 101), Purpose::command, Finding::otherStatus, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceReport report = judge(answersOf(c.reply), kVeyipk, 9999, c.purpose, Mask(), false);
        const Heard& heard = report.decided();
        EXPECT_EQ(heard.finding, c.finding);
        EXPECT_EQ(exitStatusOf(heard.finding, true), c.status);
        // Not printed whole, a 2xx reply is status 5; every other status stands.
        EXPECT_EQ(exitStatusOf(heard.finding, false), c.status == 0 ? 5 : c.status);
        EXPECT_EQ(report.service, "veyipk");
        EXPECT_EQ(report.port, 9999);
        EXPECT_EQ(report.connected(), c.reply.progress >= Progress::connected);
        EXPECT_EQ(heard.status.has_value(), c.reply.progress >= Progress::headed);
        EXPECT_EQ(heard.bytes.has_value(), c.reply.ok());
        EXPECT_EQ(heard.clockSkew.has_value(), c.reply.date.has_value());
        EXPECT_EQ(heard.failure, c.reply.ok() ? "" : c.reply.failure);
        EXPECT_FALSE(report.deviceClock);
        EXPECT_FALSE(report.second);
        if (c.reply.progress >= Progress::headed) {
            EXPECT_EQ(heard.reason, "Reason");
            EXPECT_EQ(heard.took, 12ms);
        }
    }
}

// What the pass over a complete body found: JSON, not JSON, cut by the time limit, or not made
// (a command without --json).
TEST(Judge, ThePassOverTheBody) {
    struct Case {
        std::optional<JsonCheck> pass;
        std::optional<bool> bodyIsJson;
        bool cut;
    };
    const Case cases[] = {
        {JsonCheck::json, true, false},
        {JsonCheck::notJson, false, false},
        {JsonCheck::cut, std::nullopt, true},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const ServiceReport report =
            judge(answersOf(replyOf(Progress::complete, 200), c.pass), kUpgrade, 8899, Purpose::command, Mask(), false);
        EXPECT_EQ(report.decided().bodyIsJson, c.bodyIsJson);
        EXPECT_EQ(report.decided().passCut, c.cut);
        EXPECT_EQ(report.decided().bytes, 2u);
        EXPECT_EQ(report.decided().finding, Finding::healthy);
    }
}

// Under --device-clock, the second answer decides and device_clock tells the first; signed with
// the device's clock, a refusal is the signing texts'. Without a resend, device_clock says so.
TEST(Judge, TheDeviceClocksSecondAnswer) {
    Answers resent = answersOf(replyOf(Progress::complete, 403, 7200));
    resent.second = answerOf(replyOf(Progress::complete, 200), 5ms, JsonCheck::json, kHeadSecond + 7200);
    ServiceReport report = judge(resent, kVeyipk, 9999, Purpose::command, Mask(), true);
    EXPECT_EQ(report.decided().finding, Finding::healthy);
    EXPECT_EQ(report.decided().status, 200u);
    EXPECT_EQ(report.decided().took, 5ms);
    EXPECT_TRUE(report.deviceClock);
    ASSERT_TRUE(report.second);
    EXPECT_EQ(report.first.status, 403u);
    EXPECT_EQ(report.first.finding, Finding::refusedClock);
    EXPECT_EQ(report.second->signedFor, kHeadSecond + 7200);

    resent.second = answerOf(replyOf(Progress::complete, 403, 0), 5ms);
    EXPECT_EQ(judge(resent, kVeyipk, 9999, Purpose::command, Mask(), true).decided().finding,
              Finding::refusedSigningText);
    resent.second = answerOf(replyOf(Progress::delivered), 5ms, std::nullopt);
    report = judge(resent, kVeyipk, 9999, Purpose::setUpCheck, Mask(), true);
    EXPECT_EQ(report.decided().finding, Finding::noReply);
    EXPECT_FALSE(report.decided().status);

    Answers once = answersOf(replyOf(Progress::complete, 403, 4));
    report = judge(once, kVeyipk, 9999, Purpose::command, Mask(), true);
    EXPECT_TRUE(report.deviceClock);
    EXPECT_FALSE(report.second);
    EXPECT_EQ(report.first.finding, Finding::refusedSigningText);
}

// --device-clock's rule on a first answer, in process: no word on an answer that is no complete
// 403; why not, for a 403 whose Date proves nothing; else the device's second, moved on by the
// whole seconds since the head came.
TEST(Resend, WhatTheRuleMakesOfTheFirstAnswer) {
    const std::string tail = ", so the command does not go again";
    Reply repeated = replyOf(Progress::complete, 403, 7200);
    repeated.dateRepeated = true;
    Reply unreadable = replyOf(Progress::complete, 403, std::nullopt);
    unreadable.date = "soon";
    struct Case {
        const char* name;
        Reply reply;
        std::optional<std::int64_t> second;
        std::string note;
    };
    const Case cases[] = {
        {"200", replyOf(Progress::complete, 200, 7200), std::nullopt, ""},
        {"a 403 cut short", replyOf(Progress::headed, 403, 7200), std::nullopt, ""},
        {"no Date", replyOf(Progress::complete, 403, std::nullopt), std::nullopt,
         "the refusal has no Date header" + tail},
        {"two Dates", repeated, std::nullopt,
         "the refusal has more than one Date header, which proves nothing of the clocks" + tail},
        {"a Date that does not read", unreadable, std::nullopt,
         "the refusal's Date header \"soon\" cannot be read" + tail},
        {"the clocks 31 s apart", replyOf(Progress::complete, 403, 31), std::nullopt,
         "the device's Date says Unix second 1700000031 when the magic was signed for 1700000000: the clocks may be "
         "close enough, so the refusal proves nothing of them" +
             tail},
        {"the clocks 2 h apart", replyOf(Progress::complete, 403, 7200), kHeadSecond + 7200 + 2,
         "the device's Date says Unix second 1700007200 when the magic was signed for 1700000000: the refusal is the "
         "clocks', so the command goes again, signed with the device's clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resend resend = resendFor(answerOf(c.reply, 12ms), kHeadAt + 2900ms);
        EXPECT_EQ(resend.second, c.second);
        EXPECT_EQ(resend.note, c.note);
    }
}

// The reason phrase is outside text: every magic of the run masked in it, in any letter case,
// before it is capped at 200 bytes, so that a magic at the cap is not left half shown.
TEST(Judge, OutsideTextMaskedThenCapped) {
    const std::string magic = calcSign(Target::veyipk, kHeadSecond);
    Mask mask;
    mask.add(magic);
    std::string upper = magic;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Reply reply = replyOf(Progress::complete, 403);
    reply.reason = std::string(190, 'r') + upper;
    const ServiceReport report = judge(answersOf(reply), kVeyipk, 9999, Purpose::command, mask, false);
    EXPECT_EQ(report.decided().reason, std::string(190, 'r') + std::string(10, '*'));
}

}  // namespace
}  // namespace veycall
