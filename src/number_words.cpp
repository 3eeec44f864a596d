#include "number_words.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace veycall {
namespace {

// A duration in nanoseconds rounded to three significant figures, and its number of digits.
std::int64_t threeFigures(std::chrono::steady_clock::duration duration, int& digits) {
    // A negative duration counts as 0.
    const std::int64_t nanos = std::max<std::int64_t>(0, std::chrono::nanoseconds(duration).count());
    std::int64_t unit = 1;
    for (std::int64_t rest = nanos; rest >= 1000; rest /= 10) unit *= 10;
    const std::int64_t rounded = (nanos + unit / 2) / unit * unit;
    digits = 1;
    // Counted after rounding, which may add a digit: 999,600 becomes 1,000,000, seven digits, and
    // prints as "1.00 ms".
    for (std::int64_t rest = rounded; rest >= 10; rest /= 10) ++digits;
    return rounded;
}

}  // namespace

double roundedMs(std::chrono::steady_clock::duration duration) {
    int digits = 0;
    return static_cast<double>(threeFigures(duration, digits)) / 1e6;
}

std::string inTime(std::chrono::steady_clock::duration duration) {
    int digits = 0;
    const std::int64_t nanos = threeFigures(duration, digits);
    // Decimals down to the third significant digit: 51,200 ns is "0.0512 ms".
    const bool inSeconds = nanos >= 1000000000;
    // From 1000 s on the difference is negative, and max keeps the decimals at 0.
    const int decimals = nanos == 0 ? 0 : std::max(0, (inSeconds ? 12 : 9) - digits);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, static_cast<double>(nanos) / (inSeconds ? 1e9 : 1e6),
                  inSeconds ? "s" : "ms");
    return text;
}

std::string inWords(std::int64_t total) {
    struct Unit {
        std::int64_t seconds;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    for (std::size_t i = 0; i + 1 < std::size(kUnits); ++i) {
        if (total < kUnits[i].seconds) continue;
        const std::int64_t small = kUnits[i + 1].seconds;
        // Half of the smaller unit is added before the division: 7245 s becomes (7245 + 30) / 60 =
        // 121 minutes, or 7260 s, worded "2 h 1 min".
        const std::int64_t rounded = (total + small / 2) / small * small;
        // Rounding may reach the next larger unit: 86,370 s is 1 d, not 24 h.
        if (i > 0 && rounded >= kUnits[i - 1].seconds) return inWords(rounded);
        const std::int64_t large = rounded / kUnits[i].seconds;
        const std::int64_t rest = rounded % kUnits[i].seconds / small;
        char text[64];
        if (rest == 0) {
            std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(large), kUnits[i].name);
        } else {
            std::snprintf(text, sizeof text, "%lld %s %lld %s", static_cast<long long>(large), kUnits[i].name,
                          static_cast<long long>(rest), kUnits[i + 1].name);
        }
        return text;
    }
    // Totals under a minute, zero and negative ones come here unrounded.
    return std::to_string(total) + " s";
}

std::string skewInWords(std::int64_t skew) {
    return inWords(skew < 0 ? -skew : skew) + (skew < 0 ? " behind" : " ahead of");
}

}  // namespace veycall
