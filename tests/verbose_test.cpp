// -v: the trace of the exchange and the notes on standard error, which say why nothing was sent, why
// a command line was refused, and what a command line is read as. -v adds notes and nothing else:
// standard output and the status are those of the run without it.
#include <gtest/gtest.h>

#include <regex>

#include "build_config.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// The trace shows the request as sent with the magic masked, the second it was signed for, and
// each reply head with its control bytes escaped; standard output and the status are as without
// -v, and no secret appears anywhere.
TEST(Verbose, TracesTheExchange) {
    const std::string response =
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nX-Odd: a\tb\x80\xff\r\nContent-Length: 2\r\n\r\n[]";
    TestServer server(response);
    const long long before = unixNow();
    const RunResult quiet = runVeycall(withPort(server, {"install", "plugin-qos"}));
    const RunResult traced = runVeycall(withPort(server, {"-v", "install", "plugin-qos"}));
    const long long after = unixNow();
    EXPECT_EQ(traced.out, quiet.out);
    EXPECT_EQ(traced.status, quiet.status);
    EXPECT_EQ(quiet.err, "");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string magic = magicOf(requests[1].body);
    const std::vector<std::string> lines = linesOf(traced.err);
    ASSERT_EQ(lines.size(), 13u) << traced.err;
    const std::string port = std::to_string(server.port());
    const std::string length = std::to_string(requests[1].body.size());
    const std::vector<std::string> expected = {
        "> POST /veyipkSvr/install HTTP/1.1",
        "> Host: 127.0.0.1:" + port,
        "> Content-Type: application/json; charset=UTF-8",
        "> Content-Length: " + length,
        ">",
        "> {\"magic\":\"" + std::string(32, '*') + "\",\"package\":\"plugin-qos\"}",
        "< HTTP/1.1 100 Continue",
        "< HTTP/1.1 403 Forbidden",
        "< X-Odd: a\\x09b\\x80\\xff",
        "< Content-Length: 2",
        "* the service answered 403 (Forbidden); veycall --doctor says why",
        "* status 3: the service answered with a status outside 2xx",
    };
    // The first line names the second; the magic sent is the one for that second.
    const std::string signedFor = "* magic computed for Unix second ";
    ASSERT_TRUE(lines[0].starts_with(signedFor)) << lines[0];
    const long long second = std::stoll(lines[0].substr(signedFor.size()));
    EXPECT_GE(second, before);
    EXPECT_LE(second, after);
    EXPECT_EQ(magic, calcSign(Target::veyipk, second));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
    EXPECT_EQ(traced.err.find(magic), std::string::npos);
    EXPECT_EQ(traced.err.find(build::kVeyipkSignKey), std::string::npos);
    EXPECT_EQ(traced.err.find('\x80'), std::string::npos);
}

TEST(Verbose, NotesATimeOut) {
    TestServer silent("", {.ending = Ending::hold});
    const RunResult timedOut = runVeycall(withPort(silent, {"-v", "--max-time", "0.2", "list"}), {.timeLimit = 30});
    EXPECT_TRUE(
        timedOut.err.ends_with("\n* the time limit (--max-time) ran out\n* status 4: the request went out, or the "
                               "service began to answer, but no complete reply came: the command may have been "
                               "carried out; look before trying again\n"))
        << timedOut.err;
}

TEST(Verbose, NotesWhatACommandLineIsReadAs) {
    TestServer server(httpResponse(200, "{}"));
    const std::string port = std::to_string(server.port());
    const std::string portTakes = "a whole number from 1 to 65535";
    struct Case {
        std::vector<std::string> args;   // -v goes in front
        std::vector<std::string> notes;  // among the lines on standard error, in this order
        int status;
    };
    const Case cases[] = {
        {{""}, {"\"\" is not a package-manager command"}, 1},
        {{"-u", ""}, {"\"\" is not an upgrade command"}, 1},
        {{"-p", port, "list", "-a", "10.0.0.1", "-u"},
         {"\"-a\" after the command word is ignored: options go before it"},
         0},
        {{"-p", port, "install", "plugin-qos", "--raw"},
         {"\"--raw\" after the command word is ignored: options go before it"},
         0},
        {{"-p", port, "install", "-u", "kernel"},
         {"the argument \"-u\" of install looks like an option; options go before the command word"},
         0},
        {{"-p", port, "--doctor", "list", "-p", "1"},
         {"\"list\" is ignored with --doctor", "\"-p\" after the command word is ignored: options go before it"},
         0},
        {{"-p9999", "list"},
         {"\"-p9999\" is read as -p, whose value is the next word", "-p: \"list\" is not a port, " + portTakes},
         1},
        {{"-a127.0.0.1", "-p", "9", "list"},
         {"\"-a127.0.0.1\" is read as -a, whose value is the next word", "\"9\" is not a package-manager command"},
         1},
        {{"-uv", "LIST"}, {"\"-uv\" is read as -u", "\"LIST\" is not an upgrade command"}, 1},
        {{"-help"}, {"\"-help\" is read as -h"}, 0},
        {{"--max-time=5", "list"},
         {"\"--max-time=5\" is not a command word; options take their value as the next word, as in --max-time 5"},
         1},
        {{"--port", "80", "list"},
         {"\"--port\" is not a command word; options take their value as the next word, as in -p port"},
         1},
        {{"--address=::1", "list"},
         {"\"--address=::1\" is not a command word; options take their value as the next word, as in -a ::1"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"-v"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult traced = runVeycall(args);
        const RunResult quiet = runVeycall(c.args);
        EXPECT_EQ(traced.status, c.status);
        EXPECT_EQ(quiet.status, c.status);
        // The set-up check's timings differ from run to run.
        const std::regex timing(R"([0-9.]+ m?s\b)");
        EXPECT_EQ(std::regex_replace(traced.out, timing, "T"), std::regex_replace(quiet.out, timing, "T"));
        EXPECT_EQ(quiet.err, "");
        std::size_t from = 0;
        for (const std::string& note : c.notes) {
            const std::size_t at = traced.err.find("* " + note + "\n", from);
            EXPECT_NE(at, std::string::npos) << note << "\nnot found in\n" << traced.err;
            if (at != std::string::npos) from = at + 1;
        }
    }
}

// What needs no note gets none: the exact options, and words after the command word that are no
// options.
TEST(Verbose, NoNoteWhereNothingIsOdd) {
    TestServer server(httpResponse(200, "{}"));
    const std::string port = std::to_string(server.port());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-p", port, "-a", "127.0.0.1", "--max-time", "5", "list", "extra"},
          {"-v", "-p", port, "install", "plugin-qos", "kernel"},
          {"-v", "-h"},
          {"-v", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult result = runVeycall(args);
        EXPECT_EQ(result.status, 0);
        for (const std::string& line : linesOf(result.err)) {
            const bool traced = line.starts_with("> ") || line == ">" || line.starts_with("< ") ||
                                line.starts_with("* magic computed for Unix second ");
            EXPECT_TRUE(traced) << line;
        }
    }
}

}  // namespace
}  // namespace veycall::test
