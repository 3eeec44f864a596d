#include "time_limit.hpp"

#include <algorithm>

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;

// How long the program's own lines may still wait once the time limit has passed: short of the
// 0.1 s that the run may take past its limit, which leaves room for the rest of the run and its exit.
constexpr auto kGrace = std::chrono::milliseconds(40);
// How often the timer repeats after the limit, in case an alarm comes just before a write begins.
constexpr long kAlarmIntervalMicros = 1000;

// Arms the timer to fire at `at` (at once when it has passed), then at the interval.
void arm(Clock::time_point at, itimerval* old) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count();
    const long long micros = left > 0 ? left : 1;
    itimerval timer = {};
    timer.it_interval.tv_usec = kAlarmIntervalMicros;
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setitimer(ITIMER_REAL, &timer, old);
}

// The alarm only has to interrupt a blocked write or wait; the writes look at the clock.
void onAlarm(int) {}

}  // namespace

Deadline deadlineAfter(std::chrono::nanoseconds bound) {
    return Deadline::at(Clock::now() + std::chrono::duration_cast<Clock::duration>(bound));
}

bool passed(const Deadline& limit) { return limit && Clock::now() >= *limit; }

Deadline earliest(const Deadline& limit, Clock::time_point at) {
    return Deadline::at(limit && *limit < at ? *limit : at);
}

Deadline withGrace(const Deadline& limit) {
    if (!limit) return limit;
    return Deadline::at(*limit + kGrace);
}

int pollTimeout(const Deadline& limit) {
    if (!limit) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

TimeLimit::TimeLimit(Deadline deadline) {
    if (!deadline) return;
    armedAt_ = Clock::now();
    struct sigaction action = {};
    action.sa_handler = onAlarm;  // no SA_RESTART: a blocked write returns
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &oldAction_);
    arm(*deadline, &oldTimer_);
    // A parent may have blocked the signal; while the limit holds, it must get through.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, &oldMask_);
    armed_ = true;
}

TimeLimit::~TimeLimit() {
    if (!armed_) return;
    // The timer goes first: an alarm between these calls must still meet our action, and one still
    // pending is taken by it before the caller's mask can hold it back.
    const itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &oldAction_, nullptr);
    ::sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    if (oldTimer_.it_value.tv_sec == 0 && oldTimer_.it_value.tv_usec == 0) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - armedAt_).count();
    long long left = oldTimer_.it_value.tv_sec * 1000000LL + oldTimer_.it_value.tv_usec - elapsed;
    if (left <= 0) left = 1;  // it would have fired meanwhile: let it fire now
    itimerval restored = oldTimer_;
    restored.it_value.tv_sec = static_cast<time_t>(left / 1000000);
    restored.it_value.tv_usec = static_cast<suseconds_t>(left % 1000000);
    ::setitimer(ITIMER_REAL, &restored, nullptr);
}

}  // namespace veycall
