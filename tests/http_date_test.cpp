#include "http_date.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace veycall {
namespace {

constexpr std::int64_t kNov6_1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t kNow = 1797292800;       // Tue, 15 Dec 2026 00:00:00 GMT

TEST(HttpDate, TheThreeFormsAndWhatIsRefused) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        // The three forms of one instant.
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6_1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6_1994},
        {"Sun Nov  6 08:49:37 1994", kNov6_1994},
        {"Tue, 15 Dec 2026 00:00:00 GMT", kNow},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
        {"Tue, 29 Feb 2028 12:00:00 GMT", 1835438400},
        {"Sun, 06 Nov 1994 08:49:60 GMT", kNov6_1994 + 23},  // a leap second
        {"Sat Jan 16 00:00:00 2027", 1800057600},
        // Wrong weekdays: another day's, no day's, or the long name where the short one goes.
        {"Mon, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sunday, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Monday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Mon Nov  6 08:49:37 1994", std::nullopt},
        // Impossible dates and times.
        {"Fri, 30 Feb 2026 00:00:00 GMT", std::nullopt},
        {"Sun, 29 Feb 2026 00:00:00 GMT", std::nullopt},
        {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:61 GMT", std::nullopt},
        // Anything else around or inside.
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {" Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
        {"Sun Nov 6 08:49:37 1994", std::nullopt},
        {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& [text, second] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseHttpDate(text, kNow), second);
    }
}

// A two-digit year is in the century that puts it at most 50 years after now.
TEST(HttpDate, TwoDigitYears) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"Tuesday, 15-Dec-26 00:00:00 GMT", kNow},           // 2026
        {"Wednesday, 01-Jan-70 00:00:00 GMT", 3155760000},   // 2070, not 1970
        {"Thursday, 01-Jan-70 00:00:00 GMT", std::nullopt},  // 1970's weekday: not taken
        // RFC 9110: more than 50 years ahead, judged by the whole date and time, is in the past.
        {"Tuesday, 15-Dec-76 00:00:00 GMT", 3375216000},     // 2076, exactly 50 years ahead
        {"Wednesday, 15-Dec-76 00:00:01 GMT", 219456001},    // 1976: 2076 is a second more
        {"Tuesday, 15-Dec-76 00:00:01 GMT", std::nullopt},   // 2076's weekday: not taken
        {"Friday, 31-Dec-76 23:00:00 GMT", 220921200},       // 1976
        {"Thursday, 31-Dec-76 23:59:59 GMT", std::nullopt},  // 2076's weekday: not taken
        {"Saturday, 01-Jan-77 00:00:00 GMT", 220924800},     // 1977: 2077 would be 51
        {"Friday, 31-Dec-99 23:59:59 GMT", 946684799},       // 1999
        {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800},     // 2000
    };
    for (const auto& [text, second] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseHttpDate(text, kNow), second);
    }
}

}  // namespace
}  // namespace veycall
