// What scripts and people debugging use: --raw, --max-time, -v and the bracketed IPv6 form,
// through the built executable against loopback servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "build_config.hpp"
#include "indent.hpp"
#include "exchange.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// Puts the port in front, so it stays among the leading options whatever args holds.
std::vector<std::string> withPort(const TestServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"-p", std::to_string(server.port())});
    return args;
}

// The middle part of a failure report, between what failed and why. It fits the list command
// without -u only, since the path is fixed.
std::string target(const TestServer& server) {
    return "POST http://127.0.0.1:" + std::to_string(server.port()) + "/veyipkSvr/list: ";
}

// The body as the service sent it, chunks joined, nothing added: commas inside strings stay put
// and a trailing line break is the reply's own.
TEST(Raw, PrintsTheBodyAsDelivered) {
    // 25 bytes in all. The chunked row splits them inside the word "list": 6 bytes, then hex 13,
    // which is 19, including the final line break.
    const std::string body = "{\"list\":\"a,b\",\"n\":[1,2]}\n";
    struct Case {
        std::string name;
        std::string response;
        int status;
    };
    const Case cases[] = {
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "6\r\n{\"list\r\n13\r\n\":\"a,b\",\"n\":[1,2]}\n\r\n0\r\n\r\n",
         0},
        {"with a length", httpResponse(200, body), 0},
        {"not 2xx: printed, status 3", httpResponse(500, body), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.response);
        const RunResult result = runVeycall(withPort(server, {"--raw", "list"}));
        EXPECT_EQ(result.out, body);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
    }
    // An empty body must give empty output, without even a line break of the program's own.
    TestServer empty(httpResponse(200, ""));
    EXPECT_EQ(runVeycall(withPort(empty, {"--raw", "list"})).out, "");
}

TEST(MaxTime, BoundsAServiceThatNeverAnswers) {
    // One row for each stage at which the service can fall silent; report is the start of the line
    // that names the stage.
    struct Case {
        std::string name;
        std::string response;  // then the server holds the connection, silent
        std::string report;
    };
    // The second reply announces 100 bytes and delivers 3, so the client goes on waiting for 97
    // more until the limit ends it.
    const Case cases[] = {
        {"no reply head", "", "send http request failed, "},
        {"a head, then the body stops", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[1,", "read http response failed, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding the connection open matters: if the server closed it, the read would end early
        // and not by the time limit.
        TestServer server(c.response, {.ending = Ending::hold});
        const RunResult result = runVeycall(withPort(server, {"--max-time", "1.5", "list"}), {.timeLimit = 30});
        // Compared whole, so the part of the body that did arrive, "[1,", must not be printed.
        EXPECT_EQ(result.out, c.report + target(server) + "read: timed out\n");
        EXPECT_EQ(result.err, "");
        // The request went out: the command may have been carried out.
        EXPECT_EQ(result.status, 4);
        // A correctness bound, loose on purpose: it ended, and not before its time.
        EXPECT_GE(result.seconds, 1.4);
        // The limit is 1.5 s; the lower bound leaves a tenth of a second of slack for measuring.
        EXPECT_LT(result.seconds, 10);
    }
}

// Nested brackets make the printed form grow with the square of the depth; the limit stops the
// printing, with no report line after the partial reply, and status 5: a 2xx reply not printed whole.
TEST(MaxTime, StopsPrinting) {
    // With four more spaces for each level, 2^20 open brackets would print about 2 * 2^40 bytes,
    // far more than fits into one second.
    TestServer server(httpResponse(200, std::string(1024 * 1024, '[')));
    const RunResult result =
        runVeycall(withPort(server, {"--max-time", "1", "list"}), {.timeLimit = 30, .keepTail = 4096});
    EXPECT_FALSE(result.out.empty());
    // The printed form of this body consists of spaces, line breaks and opening brackets, so any
    // other character would belong to a message.
    EXPECT_EQ(result.out.find_first_not_of(" \n["), std::string::npos) << "something else was printed";
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 5);
    EXPECT_LT(result.seconds, 10);
}

// One server takes all the runs, so the request count at the end shows which values led to an
// exchange.
TEST(MaxTime, AcceptedAndRefusedValues) {
    TestServer server(httpResponse(200, "[]"));
    for (const char* value : {"30", "0.5", "2592000", "007.250"}) {
        SCOPED_TRACE(value);
        const RunResult result = runVeycall(withPort(server, {"--max-time", value, "list"}));
        // An empty list still prints an indented blank line between its brackets.
        EXPECT_EQ(result.out, "[\n    \n]\n");
        EXPECT_EQ(result.status, 0);
    }
    // The numeric misses sit close to the range: 0.0009 is under 0.001 and 2592000.5 is over
    // 2592000. The others break the form, with a sign, an exponent, a unit or a missing digit.
    for (const char* value : {"0", "0.0009", "2592000.5", "-1", "1e3", ".5", "5.", "1s", "", "ten"}) {
        SCOPED_TRACE(value);
        const RunResult result = runVeycall(withPort(server, {"--max-time", value, "list"}));
        EXPECT_EQ(result.out, "max-time error\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
    }
    // A missing value is a fault of the command line's form, so it gets another message than a bad
    // value does.
    const RunResult missing = runVeycall(withPort(server, {"--max-time"}));
    EXPECT_EQ(missing.out, "argument format error, use help to get usage\n");
    EXPECT_EQ(missing.status, 1);
    // Four accepted values, four requests: none of the refused runs sent anything.
    EXPECT_EQ(server.requests().size(), 4u);
}

// The trace shows the request as sent with the magic masked, the second it was signed for, and
// each reply head with its control bytes escaped; standard output and the status are as without
// -v, and no secret appears anywhere.
TEST(Verbose, TracesTheExchange) {
    // Two heads in one reply, an interim 100 and the final 403, so the trace must show both. The
    // odd header carries a tab and two bytes above 0x7f to be escaped.
    const std::string response =
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nX-Odd: a\tb\x80\xff\r\nContent-Length: 2\r\n\r\n[]";
    TestServer server(response);
    const long long before = unixNow();
    // The quiet run goes first, which makes requests[1] below the traced one.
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
    // One line for the second plus the twelve in expected. Stopping here on a mismatch also keeps
    // lines[0] valid.
    ASSERT_EQ(lines.size(), 13u) << traced.err;
    const std::string port = std::to_string(server.port());
    const std::string length = std::to_string(requests[1].body.size());
    // Everything but the magic is shown as sent: Content-Length counts the real body, and the 32
    // asterisks take the magic's place. A bare ">" is the empty line that ends the head.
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
    // Signing again for the second named in the trace must give the magic that was sent, so the
    // trace can't show a later reading of the clock.
    EXPECT_EQ(magic, calcSign(Target::veyipk, second));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
    // The whole trace is searched, for the magic, for the signing key and for a raw control byte,
    // in case one turns up outside the lines compared above.
    EXPECT_EQ(traced.err.find(magic), std::string::npos);
    EXPECT_EQ(traced.err.find(build::kVeyipkSignKey), std::string::npos);
    EXPECT_EQ(traced.err.find('\x80'), std::string::npos);
}

// Covers runs that end before any request, then one where the request goes out and the time runs
// out.
TEST(Verbose, NotesWhyNothingWasSent) {
    TestServer silent("", {.ending = Ending::hold});
    struct Case {
        std::vector<std::string> args;
        std::string note;
    };
    // Command words are case-sensitive, and a word known on the other side of -u gets a note about
    // -u instead of "not a command". The last row checks that an escape byte is written as the
    // text \x1b and never reaches the terminal raw.
    const Case cases[] = {
        {{"LIST"}, "* \"LIST\" is not a package-manager command\n"},
        {{"-u", "LIST"}, "* \"LIST\" is not an upgrade command\n"},
        {{"-u", "list"}, "* \"list\" is a package-manager command; it takes no -u\n"},
        {{"get_time"}, "* \"get_time\" is an upgrade command; it needs -u\n"},
        {{"li\x1b[2Jst"}, "* \"li\\x1b[2Jst\" is not a package-manager command\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<std::string> args = {"-v"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult traced = runVeycall(args);
        const RunResult quiet = runVeycall(c.args);
        // Equality, not a search: no line about a magic or a status may come with the note.
        EXPECT_EQ(traced.err, c.note);
        EXPECT_EQ(traced.out, quiet.out);
        EXPECT_EQ(traced.status, 1);
        EXPECT_EQ(quiet.err, "");
    }
    // Only the end is compared, because the trace before it holds the port and the current second.
    const RunResult timedOut = runVeycall(withPort(silent, {"-v", "--max-time", "0.2", "list"}), {.timeLimit = 30});
    EXPECT_TRUE(timedOut.err.ends_with("\n* the time limit (--max-time) ran out\n* status 4: the request was "
                                       "delivered, but no complete reply came; the command may have been carried "
                                       "out\n"))
        << timedOut.err;
}

// Every refusal says why under -v, wherever -v stands among the options; standard output and the
// status are those of the run without -v, whose standard error stays empty.
TEST(Verbose, NotesWhyARefusal) {
    // The texts for the accepted port and seconds ranges are shared by several rows, so a change
    // of wording is made once here.
    const std::string port = "a whole number from 1 to 65535";
    const std::string seconds = "digits with an optional fraction, from 0.001 to 2592000";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string note;
    };
    // The loop adds "* " and the final line break to each note, so the -port row, which expects
    // two lines, carries the second "* " itself. A quote inside the refused word is escaped as
    // \x22, which keeps the end of the quoted word clear. 1e1 is refused for its form although its
    // value is a whole number, and the twenty nines are too large for 64 bits.
    const Case cases[] = {
        {{"-p", "0", "-v", "list"}, "port error", "-p: \"0\" is not a port, " + port},
        {{"-v", "-port", "8x", "list"}, "port error",
         "\"-port\" is read as -p, whose value is the next word\n* -p: \"8x\" is not a port, " + port},
        {{"-v", "-p", "\x1b[2J\"", "list"}, "port error", "-p: \"\\x1b[2J\\x22\" is not a port, " + port},
        {{"--max-time", "1e3", "-v", "list"}, "max-time error",
         "--max-time: \"1e3\" is not a number of seconds, " + seconds},
        {{"-v", "--max-time"}, "argument format error, use help to get usage",
         "--max-time needs a value: a number of seconds, " + seconds},
        {{"-u", "-v", "-p"}, "argument format error, use help to get usage",
         "-p needs a value: a port, " + port},
        {{"-v", "-a"}, "argument format error, use help to get usage", "-a needs a value: an address or host name"},
        {{"-v", "install"}, "argument format error, use help to get usage", "install needs an argument: pkg"},
        {{"-v", "-u", "set_time"}, "argument format error, use help to get usage",
         "set_time needs an argument: '{\"hour\":1,\"minute\":1}'"},
        {{"-v", "-u", "set_time", "{"}, "input error", "set_time: not valid JSON"},
        {{"-v", "-u", "set_time", "[1]"}, "input error", "set_time: not a JSON object"},
        {{"-v", "-u", "set_time", R"({"hour":"3"})"}, "input error", R"(set_time: "hour" is not an integer (a text))"},
        {{"-v", "-u", "set_time", R"({"minute":1e1})"}, "input error",
         R"(set_time: "minute" is not an integer (an exponent))"},
        {{"-v", "-u", "set_time", R"({"hour":99999999999999999999})"}, "input error",
         R"(set_time: "hour" is not an integer (out of range))"},
        {{"-v", "-u", "set_time", "{} x"}, "input error", "set_time: text after the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<std::string> quietArgs = c.args;
        // Removes each "-v" wherever it stands. That fits as long as no row uses -v as an option's
        // value; such a row would become a different command line.
        std::erase(quietArgs, "-v");
        const RunResult traced = runVeycall(c.args);
        const RunResult quiet = runVeycall(quietArgs);
        EXPECT_EQ(traced.err, "* " + c.note + "\n");
        EXPECT_EQ(traced.out, c.out + "\n");
        EXPECT_EQ(quiet.out, traced.out);
        EXPECT_EQ(traced.status, 1);
        EXPECT_EQ(quiet.status, 1);
        EXPECT_EQ(quiet.err, "");
    }
    // With -v alone there is no word to quote, so the note says that none was given.
    const RunResult bare = runVeycall({"-v"});
    EXPECT_EQ(bare.err, "* no command word was given\n");
    EXPECT_EQ(bare.status, 1);
}

// Checks that brackets and a zone after % change neither the connection nor the outcome, and that
// the Host header is always bracketed.
TEST(BracketedIpv6, WorksLikeTheBareLiteral) {
    TestServer server(httpResponse(200, "[]"), {.ipv6 = true});
    // Skipped, not failed, on a machine without an IPv6 loopback address.
    if (!server.listening()) GTEST_SKIP() << "::1 cannot be bound on this machine";
    const std::string port = std::to_string(server.port());
    for (const char* address : {"::1", "[::1]", "[::1%lo]", "::1%1", "[0:0:0:0:0:0:0:1]"}) {
        SCOPED_TRACE(address);
        const RunResult result = runVeycall({"-a", address, "-p", port, "list"});
        EXPECT_EQ(result.out, "[\n    \n]\n");
        EXPECT_EQ(result.status, 0);
    }
    const auto requests = server.requests();
    // The runs follow one another, so requests stand in the order of the addresses; the count must
    // hold before they are indexed.
    ASSERT_EQ(requests.size(), 5u);
    // The first four forms all give [::1]: the zone (%lo or %1) is left out of the header.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(requests[i].headers.at("host"), "[::1]:" + port);
    // The long form of the same address is sent as it was typed, not shortened to ::1.
    EXPECT_EQ(requests[4].headers.at("host"), "[0:0:0:0:0:0:0:1]:" + port);
    // Anything else in brackets is refused before sending.
    for (const char* address : {"[localhost]", "[127.0.0.1]", "[::1]:" , "[::1"}) {
        SCOPED_TRACE(address);
        const RunResult result = runVeycall({"-a", address, "-p", port, "list"});
        EXPECT_TRUE(result.out.starts_with("create new http request failed, the address \"")) << result.out;
        EXPECT_EQ(result.status, 1);
    }
    // Still the five from the accepted forms, so the refused addresses never reached the server.
    EXPECT_EQ(server.requests().size(), 5u);
}

}  // namespace
}  // namespace veycall::test
