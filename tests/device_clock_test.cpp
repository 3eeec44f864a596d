// --device-clock: a command goes once more, signed with the device's clock, only after a complete
// 403 whose Date proves that the first magic cannot have been taken; every other reply gets
// exactly one request. Against the stand-in with its clock moved, and scripted loopback servers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "device_clock.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// The stand-in's log lines of posts to path.
std::vector<std::string> posts(const Stub& stub, const std::string& path) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(stub.log())) {
        if (line.find("POST " + path + " ") != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(DeviceClock, TheStandInWithItsClockMoved) {
    for (const char* offset : {"7200", "-7200"}) {
        SCOPED_TRACE(offset);
        Stub device({"--clock-offset", offset});
        const RunResult plain = runVeycall({"-p", device.veyipkPort, "install", "plugin-qos"});
        EXPECT_EQ(plain.status, 3);
        EXPECT_EQ(posts(device, "/veyipkSvr/install").size(), 1u);

        const RunResult resent = runVeycall({"--device-clock", "-p", device.veyipkPort, "install", "plugin-qos"});
        EXPECT_EQ(resent.status, 0) << resent.out;
        EXPECT_NE(resent.out.find("\"msg\":\"installed plugin-qos\""), std::string::npos) << resent.out;
        const std::vector<std::string> installs = posts(device, "/veyipkSvr/install");
        ASSERT_EQ(installs.size(), 3u);
        // Two connections (their client ports differ), the second accepted.
        EXPECT_NE(installs[1].substr(0, installs[1].find(" POST")), installs[2].substr(0, installs[2].find(" POST")));
        EXPECT_TRUE(installs[1].ends_with(" 403")) << installs[1];
        EXPECT_TRUE(installs[2].ends_with(" 200")) << installs[2];
        // Installed once: a second try is refused as already installed.
        const RunResult again = runVeycall({"--device-clock", "-p", device.veyipkPort, "install", "plugin-qos"});
        EXPECT_NE(again.out.find("already installed"), std::string::npos) << again.out;
        EXPECT_EQ(again.status, 3);
    }
}

// A refusal whose Date is at offset from now, made when the request has come.
ScriptedServer::Answer dated(long long offset) {
    return [offset](const std::string&) { return refusal("Date: " + dateNow(offset) + "\r\n"); };
}

// The rule itself, in process: a Date 32 s or more ahead of the head's second, or 31 s or more
// behind the signed one, proves the magic outside the services' 30 s window; nothing closer does,
// whatever the delays (the head's second may be later than the signed one).
TEST(DeviceClock, TheRuleAtItsEdges) {
    struct Case {
        std::int64_t device, headSecond, signedFor;
        bool proves;
    };
    const std::int64_t t = 1800000000;
    const Case cases[] = {
        {t + 31, t, t, false},    {t + 32, t, t, true},     {t - 30, t, t, false},     {t - 31, t, t, true},
        {t + 7200, t, t, true},   {t - 7200, t, t, true},   {t, t, t, false},          {t + 34, t + 3, t, false},
        {t + 35, t + 3, t, true}, {t - 31, t + 3, t, true}, {t - 30, t + 3, t, false}, {t + 32, t + 100, t, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.device - c.signedFor) + " s from the signed second, head " +
                     std::to_string(c.headSecond - c.signedFor) + " s after it");
        EXPECT_EQ(clocksExplainRefusal(c.device, c.headSecond, c.signedFor), c.proves);
    }
}

// Every reply that does not prove the clocks apart gets exactly one request, and the first result;
// for a complete 403, -v says why it was not sent again.
TEST(DeviceClock, OneRequestUnlessTheDateProvesIt) {
    const std::string mayAgree = "the clocks may be close enough, so the refusal proves nothing of them";
    const std::string twoDates = "the refusal has more than one Date header, which proves nothing of the clocks";
    struct Case {
        std::string name;
        ScriptedServer::Answer answer;
        int status;
        std::string why;  // in the -v note; empty: no note says why
        std::chrono::milliseconds delay = {};
    };
    const Case cases[] = {
        {"a Date 20 s ahead", dated(20), 3, mayAgree},
        {"a Date 31 s ahead", dated(31), 3, mayAgree},
        // Answered 3 s after signing, 32 s behind the second of the answer: within the window of
        // the second that the magic was signed for.
        {"32 s behind the answer, 3 s late", dated(-32), 3, mayAgree, std::chrono::milliseconds(3000)},
        {"a Date that agrees", dated(0), 3, mayAgree},
        {"no Date", fixed(refusal("")), 3, "the refusal has no Date header"},
        {"an unreadable Date", fixed(refusal("Date: yesterday\r\n")), 3,
         "the refusal's Date header \"yesterday\" cannot be read"},
        // Two dates prove nothing, whichever comes first.
        {"two Dates, the first an hour ahead",
         [](const std::string&) { return refusal("Date: " + dateNow(3600) + "\r\nDate: " + dateNow() + "\r\n"); }, 3,
         twoDates},
        {"two Dates, the second an hour ahead",
         [](const std::string&) { return refusal("Date: " + dateNow() + "\r\nDate: " + dateNow(3600) + "\r\n"); }, 3,
         twoDates},
        {"two equal Dates, two hours ahead",
         [](const std::string&) { return refusal("Date: " + dateNow(7200) + "\r\nDate: " + dateNow(7200) + "\r\n"); },
         3, twoDates},
        {"a 403 whose body is cut short",
         [](const std::string&) {
             return "HTTP/1.1 403 Forbidden\r\nDate: " + dateNow(7200) + "\r\nContent-Length: 100\r\n\r\n{";
         },
         3, ""},
        {"a 200", fixed(httpResponse(200, "{}")), 0, ""},
        {"a 404", fixed(httpResponse(404, "{}")), 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.answer}, {.delay = c.delay});
        const RunResult result =
            runVeycall({"-v", "--device-clock", "-p", std::to_string(server.port()), "list"}, {.timeLimit = 30});
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(result.status, c.status);
        if (c.why.empty()) {
            EXPECT_EQ(result.err.find("does not go again"), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find(c.why + ", so the command does not go again\n"), std::string::npos) << result.err;
        }
    }
}

// Every magic of the run is masked wherever veycall writes, in any letter case: the first one in
// the second exchange's trace, and the device's before it is even sent (a refusal whose reason
// guesses it). Only the body, which is data, is printed as sent.
TEST(DeviceClock, EveryMagicMasked) {
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-v", "list"}, {"-v", "--doctor"}, {"--doctor", "--json"}}) {
        SCOPED_TRACE(testing::PrintToString(mode));
        auto magics = std::make_shared<std::vector<std::string>>();
        const auto upper = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
            return text;
        };
        ScriptedServer server({[=](const std::string& body) {
                                   magics->push_back(magicOf(body));
                                   const long long device = unixNow() + 7200;
                                   const std::string guess = upper(calcSign(Target::veyipk, device));
                                   magics->push_back(guess);
                                   return "HTTP/1.1 403 " + guess + "\r\nDate: " + httpDateOf(device) +
                                          "\r\nX-Guess: " + guess + "\r\nContent-Length: 2\r\n\r\n{}";
                               },
                               [=](const std::string& body) {
                                   magics->push_back(magicOf(body));
                                   const std::string first = magics->front();
                                   return "HTTP/1.1 200 " + upper(first) + "\r\nX-First: " + first +
                                          "\r\nX-Second: " + magicOf(body) + "\r\nContent-Length: 2\r\n\r\n{}";
                               }});
        std::vector<std::string> args{"--device-clock", "-p", std::to_string(server.port())};
        args.insert(args.end(), mode.begin(), mode.end());
        const RunResult result = runVeycall(args);
        EXPECT_EQ(server.connections(), 2);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        ASSERT_EQ(magics->size(), 3u);
        EXPECT_EQ(upper(magics->at(2)), magics->at(1)) << "the resend's magic is the one guessed";
        std::string both = result.out + result.err;
        std::transform(both.begin(), both.end(), both.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const std::string& magic : *magics) {
            std::string folded = magic;
            std::transform(folded.begin(), folded.end(), folded.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(both.find(folded), std::string::npos) << magic << "\n" << both;
        }
        EXPECT_NE(both.find(std::string(32, '*')), std::string::npos) << both;
    }
}

// A resend that is refused again: its reply stands, printed once; and no magic on either stream.
TEST(DeviceClock, ASecondRefusalAndNoMagicShown) {
    ScriptedServer server(
        {[](const std::string&) { return refusal("Date: " + dateNow(7200) + "\r\n", R"({"first":1})"); },
         [](const std::string&) { return refusal("Date: " + dateNow(7200) + "\r\n", R"({"second":2})"); }});
    const RunResult result = runVeycall({"-v", "--device-clock", "-p", std::to_string(server.port()), "list"});
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "{\n    \"second\":2\n}\n");
    const std::string signedFor = "* magic computed for Unix second ";
    std::vector<long long> seconds;
    for (const std::string& line : linesOf(result.err)) {
        if (line.starts_with(signedFor)) seconds.push_back(std::stoll(line.substr(signedFor.size())));
    }
    ASSERT_EQ(seconds.size(), 2u) << result.err;
    EXPECT_GE(seconds[1] - seconds[0], 7199);
    EXPECT_NE(result.err.find("* the device's Date says Unix second "), std::string::npos) << result.err;
    std::string both = result.out + result.err;
    std::transform(both.begin(), both.end(), both.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const long long second : seconds) {
        EXPECT_EQ(both.find(calcSign(Target::veyipk, second)), std::string::npos);
    }
}

// The time limit runs out while the resend's note waits for a full standard error: no resend.
TEST(DeviceClock, NoResendOnceTheLimitHasPassed) {
    ScriptedServer server({[](const std::string&) { return refusal("Date: " + dateNow(7200) + "\r\n"); }});
    const std::vector<std::string> args{"-v",  "--max-time", "1", "--device-clock", "-p", std::to_string(server.port()),
                                        "list"};
    // What -v writes before the note on the resend, measured on a stream that is read.
    const RunResult measured = runVeycall(args);
    const std::size_t before = measured.err.find("* the device's Date says");
    ASSERT_NE(before, std::string::npos) << measured.err;
    ASSERT_EQ(server.connections(), 2);
    // Room for that much and a little more, not for the note.
    const RunResult held = runVeycall(args, {.stderrFull = true, .stderrRoom = before + 40, .timeLimit = 30});
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(held.status, 3);
    EXPECT_LT(held.seconds, 2.5);
}

// --doctor --device-clock: the clock finding, then the second answer, as lines and as JSON.
TEST(DeviceClock, TheSetUpCheck) {
    Stub ahead({"--clock-offset", "7200"});
    const RunResult lines = runVeycall({"--doctor", "--device-clock", "-p", ahead.veyipkPort});
    EXPECT_EQ(lines.status, 0);
    EXPECT_NE(lines.out.find(": refused (403): the magic is signed with this machine's clock"), std::string::npos);
    EXPECT_TRUE(lines.out.ends_with(": with the device's clock: HTTP 200 OK\n")) << lines.out;
    const RunResult json = runVeycall({"--doctor", "--json", "--device-clock", "-p", ahead.veyipkPort});
    EXPECT_EQ(json.status, 0);
    // The service's members describe the answer that decided the status; device_clock, the first.
    EXPECT_NE(json.out.find(R"("status":200,"reason":"OK",)"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("finding":"healthy","exit_status":0,)"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("device_clock":{"resent":true,"first_status":403,"first_finding":"refused-clock",)"
                            R"("device_second":)"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(R"({"healthy":true,)"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace veycall::test
