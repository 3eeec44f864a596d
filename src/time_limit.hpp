// The run's time limit (--max-time): its deadline, the questions asked of it, and the alarm that
// lets it interrupt a write that waits.
#pragma once

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <optional>

namespace veycall {

// When a bound runs out. Every deadline is made on purpose: none() bounds nothing, at() bounds;
// there is no empty form, so that a deadline left out does not compile as "no limit".
class Deadline {
public:
    static constexpr Deadline none() { return Deadline(std::nullopt); }
    static constexpr Deadline at(std::chrono::steady_clock::time_point when) { return Deadline(when); }

    // Whether it bounds anything, and when it runs out (only when it does).
    explicit operator bool() const { return when_.has_value(); }
    std::chrono::steady_clock::time_point operator*() const { return *when_; }

private:
    constexpr explicit Deadline(std::optional<std::chrono::steady_clock::time_point> when) : when_(when) {}

    std::optional<std::chrono::steady_clock::time_point> when_;
};

// The deadline of a bound that starts now.
Deadline deadlineAfter(std::chrono::nanoseconds bound);

// Whether limit has passed.
bool passed(const Deadline& limit);

// The earlier of limit and at.
Deadline earliest(const Deadline& limit, std::chrono::steady_clock::time_point at);

// The limit that the program's own lines (reports, notes, the help text, the trace) keep: the
// deadline and a short grace, so that a reader who reads still sees why the run ended.
Deadline withGrace(const Deadline& limit);

// Milliseconds left until limit, as poll takes them: -1 without a limit, at most a minute.
int pollTimeout(const Deadline& limit);

// The run's time limit over everything written while the scope lives. A write that waits (a slow
// or absent reader, a full pipe) ends when the limit passes. With a limit, the scope arms one
// interval timer, at the limit and every millisecond after it, whose SIGALRM interrupts a blocked
// write (one that begins to wait just after an alarm meets the next), with the signal unblocked
// while it holds; no write arms it again. When the scope ends, it puts back the signal action, the
// signal mask and any earlier timer, less the time that has passed. Without a limit it does nothing.
class TimeLimit {
public:
    explicit TimeLimit(Deadline deadline);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    bool armed_ = false;
    struct sigaction oldAction_ = {};
    sigset_t oldMask_ = {};
    itimerval oldTimer_ = {};
    std::chrono::steady_clock::time_point armedAt_;
};

}  // namespace veycall
