// Numbers for a person and for the reports: durations to three significant figures, seconds in
// their two largest units.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace veycall {

// A duration in milliseconds, rounded to three significant figures.
double roundedMs(std::chrono::steady_clock::duration duration);

// A duration for a person, to three significant figures: "0.0512 ms", "12.3 ms", "1.23 s".
std::string inTime(std::chrono::steady_clock::duration duration);

// A number of seconds in its two largest units, rounded to the smaller one, which is left out when
// it is 0: "2 h 1 min", "20571 d 4 h", "1 d", "7 s".
std::string inWords(std::int64_t total);

// A clock skew (one clock minus another, in seconds) in those words, as a sentence puts it before
// the other clock: "2 h 1 min ahead of", "7 s behind".
std::string skewInWords(std::int64_t skew);

}  // namespace veycall
