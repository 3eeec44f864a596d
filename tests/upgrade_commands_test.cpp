// The upgrade-service commands through the built executable.
#include <gtest/gtest.h>

#include "build_config.hpp"
#include "command_table.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// What one run printed and returned, together with the requests the server had recorded by then;
// they are held by value, so they outlive the server, which is gone once runUpgrade returns.
struct Sent {
    RunResult result;
    std::vector<RecordedRequest> requests;
};

// Runs one upgrade command against a server of its own that always gives the same JSON reply, and
// checks the magic and content type of whatever arrived. With no request the loop checks nothing,
// so callers assert the count themselves.
Sent runUpgrade(std::vector<std::string> args) {
    TestServer server(httpResponse(200, R"({"hour":3,"minute":30})"));
    args.insert(args.begin(), {"-u", "-p", std::to_string(server.port())});
    // The two clock readings bracket the run: the magic depends on the second of signing, which
    // the test can't know exactly, so any second from before to after is accepted.
    const long long before = unixNow();
    Sent sent{runVeycall(args), {}};
    const long long after = unixNow();
    sent.requests = server.requests();
    for (const RecordedRequest& request : sent.requests) {
        EXPECT_TRUE(magicMatches(magicOf(request.body), build::kUpgradeSignKey, before, after)) << request.body;
        EXPECT_EQ(request.headers.at("content-type"), "application/json; charset=UTF-8");
    }
    return sent;
}

// The expected body, with the magic copied from the request itself, so that the comparison pins
// all the other bytes and the member order. rest is either empty or starts with its own comma.
// Whether the magic is right is not checked here.
std::string bodyWith(const RecordedRequest& request, const std::string& rest) {
    return "{\"magic\":\"" + magicOf(request.body) + "\"" + rest + "}";
}

TEST(UpgradeCommands, EveryRowReachesItsPathWithItsBody) {
    for (const Command& command : kUpgradeCommands) {
        SCOPED_TRACE(command.word);
        std::vector<std::string> args = {std::string(command.word)};
        std::string rest;
        if (command.word == "set_time") {
            args.push_back(R"({"hour":1,"minute":2})");
            rest = R"(,"hour":1,"minute":2)";
        } else if (command.takesArgument()) {
            args.push_back("a\"b");
            rest = std::string(",\"") + (command.word == "reload_zlog" ? "file" : "package") + R"(":"a\"b")";
        }
        const Sent sent = runUpgrade(args);
        EXPECT_EQ(sent.result.out, "{\n    \"hour\":3,\n    \"minute\":30\n}\n");
        EXPECT_EQ(sent.result.err, "");
        EXPECT_EQ(sent.result.status, 0);
        ASSERT_EQ(sent.requests.size(), 1u);
        EXPECT_EQ(sent.requests[0].requestLine, "POST " + std::string(command.path) + " HTTP/1.1");
        EXPECT_EQ(sent.requests[0].body, bodyWith(sent.requests[0], rest));
    }
}

TEST(UpgradeCommands, PathsAndMembersThatDifferFromTheirWords) {
    struct Case {
        std::vector<std::string> args;
        std::string requestLine;
        std::string rest;
    };
    const Case cases[] = {
        {{"install", "kernel"}, "POST /upgSvr/install HTTP/1.1", R"(,"package":"kernel")"},
        {{"install_local", "https://example.com/testa.ipk"},
         "POST /upgSvr/installLocal HTTP/1.1",
         R"(,"package":"https://example.com/testa.ipk")"},
        {{"reload_zlog", "/etc/zlog.conf"}, "POST /upgSvr/reloadZlog HTTP/1.1", R"(,"file":"/etc/zlog.conf")"},
        {{"probe_server"}, "POST /upgSvr/probeServer HTTP/1.1", ""},
        {{"get_time"}, "POST /upgSvr/getTime HTTP/1.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Sent sent = runUpgrade(c.args);
        ASSERT_EQ(sent.requests.size(), 1u);
        EXPECT_EQ(sent.requests[0].requestLine, c.requestLine);
        EXPECT_EQ(sent.requests[0].body, bodyWith(sent.requests[0], c.rest));
    }
}

TEST(UpgradeCommands, SetTimeBodies) {
    struct Case {
        std::string json;
        std::string rest;  // empty: "input error" and nothing sent
    };
    // Accepted input always yields an hour, 100 when none is given: {"minute":5} becomes
    // "hour":100,"minute":5. A minute of -1 is left out, names match in any letter case, and the
    // later of two hours wins. Refused are strings, fractions, exponents, a bare number, trailing
    // text, a byte order mark, and 9223372036854775808, one more than a signed 64-bit integer
    // holds.
    const Case cases[] = {
        {R"({"hour":12,"minute":12})", R"(,"hour":12,"minute":12)"},
        {R"({"hour":3})", R"(,"hour":3)"},
        {R"({"minute":5})", R"(,"hour":100,"minute":5)"},
        {R"({"hour":3,"minute":-1})", R"(,"hour":3)"},
        {R"({"HOUR":7})", R"(,"hour":7)"},
        {R"({"hour":1,"HOUR":2})", R"(,"hour":2)"},
        {R"({"HOUR":2,"hour":1})", R"(,"hour":1)"},
        {"null", R"(,"hour":100)"},
        {R"( {"minute":0,"other":[1.5,"x"]} )", R"(,"hour":100,"minute":0)"},
        {"", ""},
        {R"({"hour":"3"})", ""},
        {R"({"hour":1.5})", ""},
        {R"({"hour":1e2})", ""},
        {"5", ""},
        {R"({"hour":3} x)", ""},
        {"\xEF\xBB\xBF{\"hour\":3}", ""},
        {R"({"hour":9223372036854775808})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Sent sent = runUpgrade({"set_time", c.json});
        EXPECT_EQ(sent.result.err, "");
        if (c.rest.empty()) {
            EXPECT_EQ(sent.result.out, "input error\n");
            EXPECT_EQ(sent.result.status, 1);
            EXPECT_EQ(sent.requests.size(), 0u);
            // Nothing was sent, so there is no first request to look at.
            continue;
        }
        EXPECT_EQ(sent.result.status, 0);
        ASSERT_EQ(sent.requests.size(), 1u);
        EXPECT_EQ(sent.requests[0].requestLine, "POST /upgSvr/setTime HTTP/1.1");
        EXPECT_EQ(sent.requests[0].body, bodyWith(sent.requests[0], c.rest));
    }
}

// Without "-p", each target goes to its own default port. Skipped when the port is taken.
TEST(UpgradeCommands, DefaultPortsFollowTheTarget) {
    struct Case {
        std::vector<std::string> args;
        int port;
        std::string requestLine;
    };
    // The same command both times; only -u differs, and it changes the port and the path prefix.
    const Case cases[] = {
        {{"-u", "install", "kernel"}, 8899, "POST /upgSvr/install HTTP/1.1"},
        {{"install", "kernel"}, 9999, "POST /veyipkSvr/install HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        TestServer server(httpResponse(200, "ok"), {.port = c.port});
        // The skip leaves the whole test, so when the first port is taken the second case does not
        // run either.
        if (!server.listening()) GTEST_SKIP() << "port " << c.port << " is in use";
        // Called directly, since runUpgrade would add the -p that this test must do without.
        const RunResult result = runVeycall(c.args);
        EXPECT_EQ(result.out, "ok\n");
        EXPECT_EQ(result.status, 0);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, c.requestLine);
        EXPECT_EQ(requests[0].body, bodyWith(requests[0], R"(,"package":"kernel")"));
    }
}

}  // namespace
}  // namespace veycall::test
