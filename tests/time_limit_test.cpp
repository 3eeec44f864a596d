// The run's time limit (--max-time): the scope that arms the alarm hands back what it found, the
// values the option takes, and the bound held against a service that never answers, a reply whose
// printing never ends and a parent that blocks SIGALRM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <thread>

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
        const TimeLimit limit(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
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
    { const TimeLimit limit(std::nullopt); }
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

TEST(MaxTime, AcceptedAndRefusedValues) {
    TestServer server(httpResponse(200, "[]"));
    for (const char* value : {"30", "0.5", "2592000", "007.250"}) {
        SCOPED_TRACE(value);
        const RunResult result = runVeycall(withPort(server, {"--max-time", value, "list"}));
        EXPECT_EQ(result.out, "[\n    \n]\n");
        EXPECT_EQ(result.status, 0);
    }
    for (const char* value : {"0", "0.0009", "2592000.5", "-1", "1e3", ".5", "5.", "1s", "", "ten"}) {
        SCOPED_TRACE(value);
        const RunResult result = runVeycall(withPort(server, {"--max-time", value, "list"}));
        EXPECT_EQ(result.out, "max-time error\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
    }
    const RunResult missing = runVeycall(withPort(server, {"--max-time"}));
    EXPECT_EQ(missing.out, "argument format error, use help to get usage\n");
    EXPECT_EQ(missing.status, 1);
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

}  // namespace
}  // namespace veycall::test
