// What a script reads of a run besides the reply: which stream carries what under --raw, one write
// per line of the program's own, the last note of -v on the status, and a time limit that holds
// when the parent has blocked SIGALRM.
#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"

namespace veycall::test {
namespace {

std::string helpText() { return runVeycall({"-h"}).out; }

std::string refusedReport(int port) {
    return "send http request failed, POST http://127.0.0.1:" + std::to_string(port) +
           "/veyipkSvr/list: connect: Connection refused\n";
}

// Under --raw, standard output carries the service's body and nothing else: every report and
// message goes to standard error as it is, even without -v, and the status is unchanged.
TEST(Raw, StandardOutputCarriesTheBodyAlone) {
    const int down = freePort();
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"--raw", "-p", std::to_string(down), "list"}, refusedReport(down), 2},
        {{"--raw", "nosuchword"}, helpText(), 1},
        {{"--raw"}, helpText(), 1},
        {{"-p", "0", "--raw", "list"}, "port error\n", 1},
        {{"--max-time", "x", "--raw", "list"}, "max-time error\n", 1},
        {{"--raw", "install"}, "argument format error, use help to get usage\n", 1},
        {{"--raw", "-u", "set_time", "{"}, "input error\n", 1},
        {{"--raw", "-a", "[::1", "list"},
         "create new http request failed, the address \"[::1\" is not an IPv6 address in brackets\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult result = runVeycall(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
    // What was asked for stays on standard output.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--raw", "-h"}, {"--help", "--raw"}}) {
        const RunResult help = runVeycall(args);
        EXPECT_EQ(help.out, helpText());
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
    const RunResult version = runVeycall({"--raw", "--version"});
    EXPECT_TRUE(version.out.starts_with("veycall ")) << version.out;
    EXPECT_EQ(version.err, "");
    // --doctor ignores --raw: its findings are its output.
    const RunResult doctor = runVeycall({"--raw", "--doctor", "-p", std::to_string(down)});
    EXPECT_TRUE(doctor.out.starts_with("veyipk 127.0.0.1:")) << doctor.out;
    EXPECT_EQ(doctor.err, "");
    EXPECT_EQ(doctor.status, 2);
}

// Each line of the program's own reaches the stream in one write, so that lines of runs that share
// a pipe never mix: on a SOCK_SEQPACKET socket each write arrives as one message.
TEST(Streams, OneWritePerLine) {
    const int down = freePort();
    const RunResult report = runVeycall({"-p", std::to_string(down), "list"}, {.packets = true});
    EXPECT_EQ(report.outWrites, std::vector<std::string>{refusedReport(down)});

    const RunResult message = runVeycall({"-p", "0", "list"}, {.packets = true});
    EXPECT_EQ(message.outWrites, std::vector<std::string>{"port error\n"});

    const RunResult help = runVeycall({"nosuchword"}, {.packets = true});
    EXPECT_EQ(help.outWrites, std::vector<std::string>{helpText()});

    TestServer server(httpResponse(403, "{}"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-p", std::to_string(down), "list"},
          {"-v", "-p", std::to_string(server.port()), "install", "-u", "x", "-a"}, {"-v", "-p9999", "x"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult traced = runVeycall(args, {.packets = true});
        ASSERT_GE(traced.errWrites.size(), 2u) << traced.err;
        for (const std::string& write : traced.errWrites) {
            EXPECT_EQ(std::count(write.begin(), write.end(), '\n'), 1) << write;
            EXPECT_TRUE(write.ends_with("\n")) << write;
        }
    }
}

// With -v, the last note says what a status from 2 to 5 means.
TEST(Streams, LastNoteSaysWhatTheStatusMeans) {
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TestServer refusing(httpResponse(500, "{}"));
    TestServer cut("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{");
    TestServer fine(httpResponse(200, "{}"));
    struct Case {
        int port;
        StdoutTo stdoutTo;
        int status;
        std::string note;
    };
    const Case cases[] = {
        {freePort(), StdoutTo::captured, 2,
         "status 2: the request was not delivered, so the command was not carried out; it is safe to try again"},
        {refusing.port(), StdoutTo::captured, 3, "status 3: the service answered with a status outside 2xx"},
        {cut.port(), StdoutTo::captured, 4,
         "status 4: the request was delivered, but no complete reply came; the command may have been carried out"},
        {fine.port(), StdoutTo::devFull, 5,
         "status 5: the service answered 2xx, but its reply could not be printed whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const RunResult result = runVeycall({"-v", "-p", std::to_string(c.port), "list"}, {.stdoutTo = c.stdoutTo});
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.ends_with("\n* " + c.note + "\n")) << result.err;
    }
    const RunResult done = runVeycall({"-v", "-p", std::to_string(fine.port()), "list"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err.find("* status"), std::string::npos) << done.err;
}

// A parent that blocks SIGALRM (as one that takes signals through a descriptor does) does not
// stop --max-time from ending a write that nobody takes; the run ends within a second of the limit.
TEST(Streams, TimeLimitHoldsWithSigalrmBlocked) {
    TestServer large(httpResponse(200, "[\"" + std::string(400 * 1024, 'x') + "\"]"));
    std::string manyHeaderLines = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    for (int i = 0; i < 10000; ++i) manyHeaderLines += "X-Line-" + std::to_string(i) + ": some value\r\n";
    TestServer traced(manyHeaderLines + "\r\n[]");
    struct Case {
        std::string name;
        std::vector<std::string> args;
        RunOptions options;
        int status;
    };
    const Case cases[] = {
        {"a 400 KB reply, standard output unread",
         {"-p", std::to_string(large.port()), "list"},
         {.stdoutTo = StdoutTo::fullPipe, .blockAlarm = true, .timeLimit = 30},
         5},
        {"-v, standard error unread",
         {"-v", "-p", std::to_string(traced.port()), "list"},
         {.stderrUnread = true, .blockAlarm = true, .timeLimit = 30},
         4},
        {"-h into a full pipe", {"-h"}, {.stdoutTo = StdoutTo::fullPipe, .blockAlarm = true, .timeLimit = 30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--max-time", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = runVeycall(args, c.options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_LT(result.seconds, 2.0);
    }
}

// The first note blocks on a full standard error past the limit: the request is never written,
// and the status says nothing was delivered.
TEST(Streams, HeldUpBeforeSendingIsNotDelivered) {
    TestServer server(httpResponse(200, "{}"));
    const RunResult result = runVeycall({"--max-time", "0.5", "-v", "-p", std::to_string(server.port()), "list"},
                                        {.stderrFull = true, .timeLimit = 30});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.ends_with(": timed out\n")) << result.out;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_LT(result.seconds, 1.5);
}

}  // namespace
}  // namespace veycall::test
