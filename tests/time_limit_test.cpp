// The run's time limit (--max-time): the scope that arms the alarm hands back what it found, the
// values the option takes, and the bound held against a service that never answers, a reply whose
// printing never ends and a parent that blocks SIGALRM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "exchange.hpp"
#include "output.hpp"
#include "support.hpp"
#include "time_limit.hpp"

namespace veycall::test {
namespace {

std::atomic<int> earlierAlarms{0};
void earlierHandler(int) { ++earlierAlarms; }

long long microsLeft(const itimerval& timer) { return timer.it_value.tv_sec * 1000000LL + timer.it_value.tv_usec; }

std::string target(const TestServer& server) {
    return "POST http://127.0.0.1:" + std::to_string(server.port()) + "/veyipkSvr/list: ";
}

TEST(TimeLimit, RestoresTheActionAndAnEarlierTimer) {
    struct sigaction earlier = {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGALRM, &earlier, &before), 0);
    itimerval timer = {};
    timer.it_value.tv_usec = 600000;  // 0.6 s from now
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
    earlierAlarms = 0;
    {
        // Its own alarm comes after 50 ms, then every 50 ms, and meets its own action.
        const TimeLimit limit(deadlineAfter(std::chrono::milliseconds(50)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(earlierAlarms, 0);
    struct sigaction now = {};
    ::sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, earlierHandler);
    itimerval left = {};
    ::getitimer(ITIMER_REAL, &left);
    EXPECT_GT(microsLeft(left), 250000);  // about 0.4 s: 0.6 s less the 0.2 s that passed
    EXPECT_LE(microsLeft(left), 400000);
    // And it runs on: the earlier timer fires, into the earlier action.
    for (int i = 0; i < 100 && earlierAlarms == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(earlierAlarms, 1);
    ::sigaction(SIGALRM, &before, nullptr);
}

TEST(TimeLimit, WithoutALimitTouchesNothing) {
    struct sigaction before = {};
    ::sigaction(SIGALRM, nullptr, &before);
    { const TimeLimit limit(Deadline::none()); }
    struct sigaction after = {};
    ::sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    itimerval left = {};
    ::getitimer(ITIMER_REAL, &left);
    EXPECT_EQ(microsLeft(left), 0);
}

TEST(MaxTime, BoundsAServiceThatNeverAnswers) {
    struct Case {
        std::string name;
        std::string response;  // then the server holds the connection, silent
        std::string report;
    };
    const Case cases[] = {
        {"no reply head", "", "send http request failed, "},
        {"a head, then the body stops", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[1,",
         "read http response failed, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.response, {.ending = Ending::hold});
        const RunResult result = runVeycall(withPort(server, {"--max-time", "1.5", "list"}), {.timeLimit = 30});
        EXPECT_EQ(result.out, c.report + target(server) + "read: timed out\n");
        EXPECT_EQ(result.err, "");
        // The request went out: the command may have been carried out.
        EXPECT_EQ(result.status, 4);
        // A correctness bound, loose on purpose: it ended, and not before its time.
        EXPECT_GE(result.seconds, 1.4);
        EXPECT_LT(result.seconds, 10);
    }
}

// Nested brackets make the printed form grow with the square of the depth; the limit stops the
// printing, with no report line after the partial reply, and status 5: a 2xx reply not printed whole.
TEST(MaxTime, StopsPrinting) {
    TestServer server(httpResponse(200, std::string(1024 * 1024, '[')));
    const RunResult result =
        runVeycall(withPort(server, {"--max-time", "1", "list"}), {.timeLimit = 30, .keepTail = 4096});
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.find_first_not_of(" \n["), std::string::npos) << "something else was printed";
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 5);
    EXPECT_LT(result.seconds, 10);
}

TEST(MaxTime, AcceptedValues) {
    TestServer server(httpResponse(200, "[]"));
    for (const char* value : {"30", "0.5", "2592000", "007.250"}) {
        SCOPED_TRACE(value);
        const RunResult result = runVeycall(withPort(server, {"--max-time", value, "list"}));
        EXPECT_EQ(result.out, "[\n    \n]\n");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(server.requests().size(), 4u);
}

// A parent that blocks SIGALRM (as one that takes signals through a descriptor does) does not
// stop --max-time from ending a write that nobody takes; the run ends within a second of the limit.
TEST(MaxTime, HoldsWithSigalrmBlocked) {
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

// A reply whose body comes at full speed across the limit and then stops, the connection held
// open: a read that is under way when the limit passes must end there too, not go on with the
// bytes that keep coming and then wait for ever. Chunks of one byte, each with a 16 KiB extension,
// keep the reader busy, so that bytes are always waiting when the limit passes, while the body
// grows by one byte for every 16 KiB sent: its 3 s stay far below the reply cap at any speed.
ServerOptions burstThatStops() {
    return {.ending = Ending::hold,
            .endless = "1;pad=" + std::string(16 * 1024, 'x') + "\r\n1\r\n",
            .endlessFor = std::chrono::milliseconds(3000)};
}
constexpr const char* kBurstHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
TEST(MaxTime, BoundsABurstThatStopsMidBody) {
    TestServer server(kBurstHead, burstThatStops());
    const std::vector<std::vector<std::string>> forms = {{"--json"}, {}, {"--raw"}, {"-v"}, {"--doctor"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.empty() ? "indented" : form[0]);
        std::vector<std::string> args{"--max-time", "1", "-p", std::to_string(server.port())};
        args.insert(args.end(), form.begin(), form.end());
        args.push_back("list");
        const RunResult result = runVeycall(args, {.timeLimit = 30, .keepTail = 4096});
        EXPECT_EQ(result.status, 4);
        // A correctness bound, loose on purpose: the margin itself is measured by bench/time-bound.
        EXPECT_GE(result.seconds, 0.9);
        EXPECT_LT(result.seconds, 3);
        if (form == std::vector<std::string>{"-v"}) {
            EXPECT_NE(result.err.find("\n* the time limit (--max-time) ran out\n"), std::string::npos) << result.err;
        }
    }
}

// The set-up check's own limits (5 s to connect, 10 s for the exchange) are the exchange's
// arguments; cut to a second, they hold against the same burst.
TEST(MaxTime, TheExchangeLimitsHoldMidBody) {
    TestServer server(kBurstHead, burstThatStops());
    const ExchangeLimits limits{deadlineAfter(std::chrono::seconds(1)), std::chrono::seconds(1)};
    const auto started = std::chrono::steady_clock::now();
    const Reply reply = request({"127.0.0.1", server.port()}, "/veyipkSvr/list", "{}", limits);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(reply.progress, Progress::headed);
    EXPECT_TRUE(reply.timedOut);
    EXPECT_EQ(reply.failure, "read http response failed, " + target(server) + "read: timed out");
    EXPECT_LT(took.count(), 3);
}

// Interim heads sent at once with the final one: once the deadline has passed (here, while the
// trace of the first head is written), no later head is parsed from what the buffer holds, nor
// traced; the exchange ends there, timed out.
TEST(MaxTime, NoHeadIsReadOrTracedOnceTheExchangeHasEnded) {
    std::string heads;
    for (int i = 1; i <= 5; ++i) heads += "HTTP/1.1 100 Continue\r\nX-Interim: " + std::to_string(i) + "\r\n\r\n";
    TestServer server(heads + httpResponse(200, "[]"));
    const Deadline deadline = deadlineAfter(std::chrono::milliseconds(1500));
    std::vector<std::string> heard;
    const Trace trace = [&](char kind, std::string_view line) {
        if (kind != '<') return;
        heard.emplace_back(line);
        while (!passed(deadline)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    const Reply reply = request({"127.0.0.1", server.port()}, "/veyipkSvr/list", "{}", {deadline}, trace);
    EXPECT_EQ(heard, (std::vector<std::string>{"HTTP/1.1 100 Continue", "X-Interim: 1"}));
    EXPECT_TRUE(reply.timedOut);
    EXPECT_EQ(reply.failure, "send http request failed, " + target(server) + "read: timed out");
}

// What a stream of packets received: each write of the other end, one by one.
std::vector<std::string> packetsOf(int fd) {
    std::vector<std::string> packets;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        packets.emplace_back(buffer, static_cast<std::size_t>(n));
    return packets;
}

// Past the grace, each stream gets one more write: standard output the first line given it, and
// nothing after; standard error, at the end, the trace that came meanwhile (as many whole lines as
// fit beside the notes) and then the notes, in one write that a pipe takes whole (at most 4 KiB).
// Run in a child, whose streams are packet sockets, so that each write is one packet.
TEST(MaxTime, PastTheGraceOneWriteAStream) {
    int out[2];
    int err[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, err), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const Deadline past = deadlineAfter(-std::chrono::seconds(1));
        const TimeLimit limit(past);
        const Mask mask;
        Output output(Form::indented, true, past, mask);
        const Trace trace = output.trace();
        for (int i = 0; i < 2000; ++i) trace('<', "a: b");
        output.noteTimeOut();
        output.line("the report");
        output.line("a line after it");
        output.note("the last note");
        output.end();
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(packetsOf(out[0]), std::vector<std::string>{"the report\n"});
    const std::vector<std::string> errWrites = packetsOf(err[0]);
    ASSERT_EQ(errWrites.size(), 1u);
    const std::string notes = "* the time limit (--max-time) ran out\n* the last note\n";
    std::string expected;
    while (expected.size() + 7 + notes.size() <= 4096) expected += "< a: b\n";
    expected += notes;
    EXPECT_EQ(errWrites[0], expected);
    EXPECT_LE(errWrites[0].size(), 4096u);
    for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
}

// A body of tens of megabytes that comes at full speed, under a limit that reading and judging it
// may or may not outlast (that depends on the machine), written where every write is taken at
// once. Whatever the speed, the run either did the whole work within the limit (status 0, no note)
// or was cut at the limit, never before it (4 when the reading was cut, 5 when the pass over the
// body or the document was), with the note. The same body whose last byte comes a second late
// cannot be read within any of these limits: the read is cut (4), at any speed. That the pass is
// cut at all is shown in process, with a limit already past (JsonCheck tests).
TEST(MaxTime, StopsTheWorkOnALargeBody) {
    const std::string json = httpResponse(200, "[\"" + std::string(60 * 1000 * 1000, 'x') + "\"]");
    TestServer whole(json);
    TestServer text(httpResponse(200, std::string(60 * 1000 * 1000, 'x')));
    ScriptedServer late({fixed(json)}, {.dripFrom = json.size() - 1});
    const std::pair<std::string, int> servers[] = {
        {"JSON", whole.port()}, {"not JSON", text.port()}, {"the last byte late", late.port()}};
    for (const auto& [name, port] : servers) {
        for (const char* limit : {"0.05", "0.2", "0.4"}) {
            SCOPED_TRACE(name + ", " + limit);
            const RunResult result =
                runVeycall({"--max-time", limit, "--json", "-v", "-p", std::to_string(port), "list"},
                           {.stdoutTo = StdoutTo::devNull, .timeLimit = 30});
            const bool noted = result.err.find("* the time limit (--max-time) ran out\n") != std::string::npos;
            if (result.status == 0 && name != "the last byte late") {
                EXPECT_FALSE(noted) << result.err;
            } else {
                EXPECT_TRUE(result.status == 4 || (result.status == 5 && name != "the last byte late"))
                    << result.status;
                EXPECT_TRUE(noted) << result.err;
                EXPECT_GE(result.seconds, std::stod(limit));
            }
            // Loose, for a loaded machine: what the margin is, bench/time-bound measures.
            EXPECT_LT(result.seconds, std::stod(limit) + 0.6);
        }
    }
}

}  // namespace
}  // namespace veycall::test
