// The documents' own JSON writing, held against the JSON library's dump (ensure_ascii off, bytes
// that are no UTF-8 replaced): outside text, including every way a UTF-8 sequence can break off,
// and each number that a report's milliseconds can take.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "number_words.hpp"
#include "report_json.hpp"
#include "text.hpp"

namespace veycall {
namespace {

std::string libraryText(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ownText(const std::string& text) {
    std::string out;
    appendJsonText(out, text);
    return out;
}

TEST(JsonText, AsTheLibraryWritesIt) {
    const std::string cases[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("\0\x01\x08\t\n\x0b\x0c\r\x1f\x7f", 10),
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        "\xFF",
        "\x80\x80",
        "\xC0\x80 \xC1\xBF",              // overlong
        "\xE0\x9F\x80 \xF0\x8F\x80\x80",  // overlong, after the lead byte
        "\xED\xA0\x80",                   // a surrogate
        "\xF4\x90\x80\x80 \xF5\x80",      // past U+10FFFF
        "\xE2\x82",                       // cut at the end
        "\xE2\x82"
        "A",  // cut, then a byte that stands alone
        "\xF0\x9F\x98"
        "\xF0\x9F\x98\x80",  // cut, then a whole sequence
        "\xE2\xE2\x82\xAC",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(ownText(text), libraryText(text));
    }
}

// Short strings from an alphabet of the bytes where the rules change, so that every pair and
// most triples of them are met.
TEST(JsonText, AsTheLibraryWritesItForManyStrings) {
    const unsigned char alphabet[] = {0x00, 0x1F, '"',  '\\', 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                      0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(47);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    for (int i = 0; i < 100000; ++i) {
        std::string text(length(random), '\0');
        for (char& c : text) c = static_cast<char>(alphabet[pick(random)]);
        ASSERT_EQ(ownText(text), libraryText(text)) << testing::PrintToString(text);
    }
}

std::string ownNumber(double value) {
    std::string out;
    appendJsonNumber(out, value);
    return out;
}

// Every value that a duration rounded to milliseconds takes, from 1 ns to over 30 days.
TEST(JsonNumber, EveryRoundedMillisecondAsTheLibraryWritesIt) {
    for (std::int64_t unit = 1; unit <= 10'000'000'000'000; unit *= 10) {
        for (std::int64_t figures = 1; figures < 1000; ++figures) {
            const double ms = roundedMs(std::chrono::nanoseconds(figures * unit));
            ASSERT_EQ(ownNumber(ms), nlohmann::json(ms).dump()) << figures * unit << " ns";
        }
    }
}

TEST(JsonNumber, EachNotationAsTheLibraryWritesIt) {
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -2.5,
                            0.1,
                            1e-4,
                            1.5e-5,
                            1e-5,
                            123456789012345.0,
                            1e15,
                            1.5e15,
                            1e16,
                            1e100,
                            -1e-100,
                            5e-324,
                            1.7976931348623157e308,
                            0.30000000000000004};
    for (const double value : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ownNumber(value), nlohmann::json(value).dump());
    }
    EXPECT_EQ(ownNumber(std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace veycall
