// --doctor against the stand-in and small loopback servers: what each report line says, the
// exit status, exactly one read-only request per checked service, and no secret on any stream.
// (Both services at their default ports: tests/doctor_default_ports_test.sh, in a namespace.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>

#include "build_config.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// The report with what changes from run to run written alike: times and ports.
std::string normalised(const std::string& report) {
    std::string text = std::regex_replace(report, std::regex(R"([0-9]+\.[0-9]+ m?s\b)"), "TIME");
    return std::regex_replace(text, std::regex(R"(127\.0\.0\.1:[0-9]+)"), "127.0.0.1:PORT");
}

std::string golden(const std::string& name) {
    std::ifstream in(std::string(VEYCALL_SOURCE_DIR) + "/tests/golden/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Doctor, HealthyServiceAndAClockAhead) {
    Stub healthy;
    const RunResult good = runVeycall({"--doctor", "-p", healthy.veyipkPort});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
    // The healthy report of both services at their default ports, less the upgrade service's lines.
    std::string veyipkLines = golden("doctor-healthy.txt");
    veyipkLines.erase(veyipkLines.find("upgrade "));
    EXPECT_EQ(std::regex_replace(normalised(good.out), std::regex(":PORT:"), ":9999:"), veyipkLines);

    Stub ahead({"--clock-offset", "7200"});
    const RunResult skewed = runVeycall({"-u", "--doctor", "-p", ahead.upgradePort});
    EXPECT_EQ(skewed.status, 3);
    EXPECT_EQ(normalised(skewed.out), golden("doctor-clock-ahead.txt"));
}

TEST(Doctor, RefusalsSayWhy) {
    Stub behind({"--clock-offset", "-7200"});
    const RunResult clock = runVeycall({"--doctor", "-p", behind.veyipkPort});
    EXPECT_EQ(clock.status, 3);
    EXPECT_NE(clock.out.find(": the device's clock is 2 h behind this machine's\n"), std::string::npos) << clock.out;
    EXPECT_NE(
        clock.out.find(": refused (403): the magic is signed with this machine's clock, and the device's "
                       "clock (or its NTP) needs fixing; until it is, --device-clock signs with the device's clock\n"),
        std::string::npos)
        << clock.out;

    TestServer agreeing(refusal("Date: " + dateNow() + "\r\n"));
    const RunResult texts = runVeycall({"--doctor", "-p", std::to_string(agreeing.port())});
    EXPECT_EQ(texts.status, 3);
    EXPECT_EQ(normalised(texts.out), golden("doctor-403-signing.txt"));

    const std::string both =
        "refused (403): either the magic is signed with this machine's clock, and the device's "
        "clock (or its NTP) needs fixing, or the signing texts of this build and the device may "
        "differ (the build setting VEYCALL_UPGRADE_SIGN_KEY)\n";
    struct Case {
        std::string name;
        std::string dateField;
        std::string clockLine;
    };
    const Case cases[] = {
        {"no Date", "", "no Date header: the device's clock cannot be compared with this machine's\n"},
        {"an unreadable Date", "Date: yesterday\t\xff\r\n", "the Date header \"yesterday\\x09\\xff\" cannot be read\n"},
        {"a skew between 5 s and 30 s", "Date: " + dateNow(-12) + "\r\n",
         "the device's clock is 12 s behind this machine's\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(refusal(c.dateField));
        const std::string where = "upgrade 127.0.0.1:" + std::to_string(server.port()) + ": ";
        const RunResult result = runVeycall({"-u", "-p", std::to_string(server.port()), "--doctor"});
        EXPECT_EQ(result.status, 3);
        // A skew measured across a second boundary may be off by one.
        const std::string out = std::regex_replace(result.out, std::regex(R"(1[123] s behind)"), "12 s behind");
        EXPECT_NE(out.find(where + c.clockLine), std::string::npos) << result.out;
        EXPECT_NE(out.find(where + both), std::string::npos) << result.out;
    }
}

TEST(Doctor, WhatAnswersAndWhatDoesNot) {
    Stub stub;
    // The upgrade service's port, checked as the package-manager service.
    const RunResult wrongPort = runVeycall({"-p", stub.upgradePort, "--doctor"});
    EXPECT_EQ(wrongPort.status, 3);
    EXPECT_NE(wrongPort.out.find(": HTTP 404 Not Found in "), std::string::npos) << wrongPort.out;
    EXPECT_NE(wrongPort.out.find(": this port answers, but not as the package-manager service: try -u, or the "
                                 "package-manager service's port\n"),
              std::string::npos)
        << wrongPort.out;

    const int down = freePort();
    const RunResult refused = runVeycall({"--doctor", "-p", std::to_string(down)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "veyipk 127.0.0.1:" + std::to_string(down) +
                               ": no connection: connect: Connection refused (is the service running, and on this "
                               "port?)\n");

    TestServer notJson(httpResponse(200, "<html>ok</html>"));
    const RunResult html = runVeycall({"--doctor", "-p", std::to_string(notJson.port())});
    EXPECT_EQ(html.status, 0);
    EXPECT_NE(html.out.find(": the body is not JSON\n"), std::string::npos) << html.out;
    // Every service answered 2xx, but the findings could not be printed.
    const RunResult unprinted =
        runVeycall({"--doctor", "-p", std::to_string(notJson.port())}, {.stdoutTo = StdoutTo::devFull});
    EXPECT_EQ(unprinted.status, 5);
    // An address refused before connecting: nothing was sent.
    const RunResult badAddress = runVeycall({"--doctor", "-a", "not an address!"});
    EXPECT_EQ(badAddress.status, 1);

    // The HTTP layer takes tabs and high bytes in a reason phrase; they are shown escaped.
    TestServer odd("HTTP/1.1 200 O\tk\x9b\xff\r\nContent-Length: 2\r\n\r\n{}");
    const RunResult escaped = runVeycall({"--doctor", "-p", std::to_string(odd.port())});
    EXPECT_NE(escaped.out.find(": HTTP 200 O\\x09k\\x9b\\xff in "), std::string::npos) << escaped.out;
    EXPECT_EQ(escaped.out.find('\x9b'), std::string::npos);
}

// A listener that accepts and never answers: the check gives up after its 10 s, or sooner under
// --max-time, which still bounds the whole run.
TEST(Doctor, AServiceThatNeverAnswers) {
    TestServer silent("", {.ending = Ending::hold});
    const std::string port = std::to_string(silent.port());
    const RunResult own = runVeycall({"--doctor", "-p", port}, {.timeLimit = 60});
    EXPECT_EQ(own.status, 4);
    EXPECT_NE(own.out.find(": no reply: read: timed out\n"), std::string::npos) << own.out;
    EXPECT_GE(own.seconds, 9.5);
    EXPECT_LT(own.seconds, 20);
    const RunResult bounded = runVeycall({"--max-time", "1", "--doctor", "-p", port}, {.timeLimit = 60});
    EXPECT_EQ(bounded.status, 4);
    EXPECT_NE(bounded.out.find(": no reply: read: timed out\n"), std::string::npos) << bounded.out;
    EXPECT_LT(bounded.seconds, 5);
}

// One signed read-only request per checked service and nothing else; a command word is ignored
// (a note says so under -v), --raw changes nothing, and no stream holds a secret.
TEST(Doctor, OneReadOnlyRequestPerServiceAndNoSecrets) {
    const std::string reply = httpResponse(200, "{\"result\":0}");
    struct Case {
        std::vector<std::string> args;
        std::string path;
    };
    const Case cases[] = {
        {{"--doctor"}, "/veyipkSvr/list"},
        {{"--doctor", "install", "plugin-qos"}, "/veyipkSvr/list"},
        {{"-u", "--doctor", "--raw", "set_time", "{\"hour\":1}"}, "/upgSvr/getTime"},
        {{"--doctor", "-u"}, "/upgSvr/getTime"},
    };
    for (const Case& c : cases) {
        for (const bool verbose : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.args) + (verbose ? " -v" : ""));
            TestServer server(reply);
            std::vector<std::string> args{"-p", std::to_string(server.port())};
            if (verbose) args.push_back("-v");
            args.insert(args.end(), c.args.begin(), c.args.end());
            const long long before = unixNow();
            const RunResult result = runVeycall(args);
            const long long after = unixNow();
            EXPECT_EQ(result.status, 0);
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].requestLine, "POST " + c.path + " HTTP/1.1");
            EXPECT_TRUE(magicMatches(magicOf(requests[0].body),
                                     c.path.starts_with("/upg") ? build::kUpgradeSignKey : build::kVeyipkSignKey,
                                     before, after));
            EXPECT_EQ(requests[0].body, "{\"magic\":\"" + magicOf(requests[0].body) + "\"}");
            expectNoSecrets(result, before, after);
            if (!verbose) {
                EXPECT_EQ(result.err, "");
            } else if (c.args.size() > 2) {
                EXPECT_NE(result.err.find("* \"" + c.args[c.args.size() - 2] + "\" is ignored with --doctor\n"),
                          std::string::npos)
                    << result.err;
            }
        }
    }
}

}  // namespace
}  // namespace veycall::test
