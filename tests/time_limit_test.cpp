// The time-limit scope hands back what it found: the SIGALRM action, and a timer that was
// already running, less the time that has passed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "time_limit.hpp"

namespace veycall {
namespace {

std::atomic<int> earlierAlarms{0};
void earlierHandler(int) { ++earlierAlarms; }

long long microsLeft(const itimerval& timer) { return timer.it_value.tv_sec * 1000000LL + timer.it_value.tv_usec; }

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

}  // namespace
}  // namespace veycall
