#include "number_words.hpp"
#include "report_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

namespace veycall {
namespace {

using std::chrono::nanoseconds;

// Three significant figures, rounded, not cut; seconds from 1 s on.
TEST(NumberWords, TimesToThreeFigures) {
    // Halves round up: 51250 ns is 0.05125 ms and gives 0.0513. The unit follows the rounded
    // figure: 999500000 ns rounds to 1000 ms, so it reads 1.00 s.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 ms"},
        {51200, "0.0512 ms"},
        {51249, "0.0512 ms"},
        {51250, "0.0513 ms"},
        {999, "0.000999 ms"},
        {1234567, "1.23 ms"},
        {1235000, "1.24 ms"},
        {99960000, "100 ms"},
        {123456789, "123 ms"},
        {999499999, "999 ms"},
        {999500000, "1.00 s"},
        {1234567890, "1.23 s"},
        {12345678901, "12.3 s"},
        {123456789012, "123 s"},
        {1234567890123, "1230 s"},
    };
    for (const auto& [nanos, text] : cases) {
        SCOPED_TRACE(nanos);
        EXPECT_EQ(inTime(nanoseconds(nanos)), text);
    }
    EXPECT_EQ(roundedMs(nanoseconds(51249)), 0.0512);
    // roundedMs stays in milliseconds past 1 s, where inTime changes to seconds.
    EXPECT_EQ(roundedMs(nanoseconds(1234567890)), 1230.0);
}

// Two units, rounded to the smaller; a rounding that reaches the larger unit says so.
TEST(NumberWords, SecondsInWords) {
    // 3629 s is 60 min 29 s and falls back to 1 h, while 3630 rounds up to 61 min. 86370 rounds up
    // to 24 h, so it reads 1 d.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 s"},
        {7, "7 s"},
        {59, "59 s"},
        {60, "1 min"},
        {89, "1 min 29 s"},
        {3599, "59 min 59 s"},
        {3600, "1 h"},
        {3629, "1 h"},
        {3630, "1 h 1 min"},
        {7260, "2 h 1 min"},
        {86369, "23 h 59 min"},
        {86370, "1 d"},
        {86399, "1 d"},
        {86400, "1 d"},
        {88200, "1 d 1 h"},
        {1777350000, "20571 d 4 h"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(inWords(seconds), text);
    }
}

// The set-up check's document says the skew in the same words as its lines, beside the seconds.
TEST(NumberWords, TheSkewInTheDocument) {
    const std::pair<std::optional<std::int64_t>, nlohmann::json> cases[] = {
        {std::nullopt, nullptr},      {0, "0 s ahead of"},    {59, "59 s ahead of"},   {-3599, "59 min 59 s behind"},
        {3630, "1 h 1 min ahead of"}, {-86370, "1 d behind"}, {86399, "1 d ahead of"},
    };
    for (const auto& [skew, words] : cases) {
        SCOPED_TRACE(skew ? std::to_string(*skew) : "none");
        ServiceReport report;
        report.service = "veyipk";
        report.first.clockSkew = skew;
        const nlohmann::json service = nlohmann::json::parse(reportJson({report}, false))["services"][0];
        EXPECT_EQ(service["clock_skew"], words);
        EXPECT_EQ(service["clock_skew_s"], skew ? nlohmann::json(*skew) : nlohmann::json(nullptr));
    }
}

}  // namespace
}  // namespace veycall
