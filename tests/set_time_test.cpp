#include "set_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace veycall {
namespace {

struct Case {
    std::string text;
    ParamSetTime expected;
};

TEST(DecodeSetTime, Accepted) {
    using P = ParamSetTime;
    // Expected values are hour, then minute. {"minute":5} gives {100, 5} because the hour falls
    // back to its preset, while {"hour":5,"hour":null} gives {5, -1} because null does not undo
    // the earlier 5.
    const Case cases[] = {
        {R"({"hour":12,"minute":12})", P{12, 12}},
        {R"({"hour":3})", P{3, -1}},
        {R"({"minute":5})", P{100, 5}},
        {R"({"hour":3,"minute":-1})", P{3, -1}},
        {R"({"HOUR":7})", P{7, -1}},
        {R"({"hOuR":7,"MiNuTe":8})", P{7, 8}},
        {R"({})", P{100, -1}},
        {"null", P{100, -1}},
        {" \t\r\n{\"hour\":1}\n ", P{1, -1}},
        // The later of two members wins, whatever their spelling.
        {R"({"hour":1,"HOUR":2})", P{2, -1}},
        {R"({"HOUR":2,"hour":1})", P{1, -1}},
        // null leaves the field as it is.
        {R"({"hour":null,"minute":null})", P{100, -1}},
        {R"({"hour":5,"hour":null})", P{5, -1}},
        // Other members are ignored whatever they hold.
        {R"({"x":"s","y":1.5,"z":[1,{"hour":"no"}],"w":{"minute":true},"hour":4})", P{4, -1}},
        {R"({"hours":1,"hour ":2})", P{100, -1}},
        {R"({"hour":-9223372036854775808,"minute":9223372036854775807})", P{INT64_MIN, INT64_MAX}},
        {R"({"hour":-0})", P{0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The -7 appears in no expected result, so success also proves that decodeSetTime puts in
        // the presets itself and does not rely on a fresh record.
        ParamSetTime param{-7, -7};
        ASSERT_TRUE(decodeSetTime(c.text, param));
        EXPECT_EQ(param.Hour, c.expected.Hour);
        EXPECT_EQ(param.Minute, c.expected.Minute);
    }
}

// Each refusal leaves the record as it was, even when members decoded first, and says why, in the
// words the -v note gives.
TEST(DecodeSetTime, Refused) {
    // The written form counts, not the value: 1.0 and 1e2 are whole numbers but are refused. The
    // range cases sit one step outside int64_t on either side, and 18446744073709551616 is one
    // step past the unsigned 64-bit range too. The reason names the field in lower case even when
    // the text says "HOUR".
    const std::pair<std::string, std::string> cases[] = {
        {"", "not valid JSON"},
        {" ", "not valid JSON"},
        {R"({hour:3})", "not valid JSON"},
        {R"({"hour":03})", "not valid JSON"},
        {R"({"hour":+3})", "not valid JSON"},
        {R"({"hour":3,})", "not valid JSON"},
        {"\xEF\xBB\xBF{\"hour\":3}", "not valid JSON"},
        {"\v{\"hour\":3}", "not valid JSON"},
        {"{\"x\":\"\xFF\",\"hour\":3}", "not valid JSON"},
        {R"({"hour":3 /* c */})", "not valid JSON"},
        {"5", "not a JSON object"},
        {R"("x")", "not a JSON object"},
        {"true", "not a JSON object"},
        {"[]", "not a JSON object"},
        {R"([{"hour":1}])", "not a JSON object"},
        {R"({"hour":"3"})", R"("hour" is not an integer (a text))"},
        {R"({"hour":1.5})", R"("hour" is not an integer (a fraction))"},
        {R"({"minute":1.5})", R"("minute" is not an integer (a fraction))"},
        {R"({"hour":1.0})", R"("hour" is not an integer (a fraction))"},
        {R"({"hour":1e2})", R"("hour" is not an integer (an exponent))"},
        {R"({"HOUR":1e2})", R"("hour" is not an integer (an exponent))"},
        {R"({"hour":9223372036854775808})", R"("hour" is not an integer (out of range))"},
        {R"({"hour":-9223372036854775809})", R"("hour" is not an integer (out of range))"},
        {R"({"minute":-9223372036854775809})", R"("minute" is not an integer (out of range))"},
        {R"({"hour":18446744073709551616})", R"("hour" is not an integer (out of range))"},
        {R"({"hour":true})", R"("hour" is not an integer (true or false))"},
        {R"({"hour":[1]})", R"("hour" is not an integer (an array))"},
        {R"({"hour":{"a":1}})", R"("hour" is not an integer (an object))"},
        {R"({"minute":{"a":1}})", R"("minute" is not an integer (an object))"},
        {R"({"hour":3} x)", "text after the object"},
        {R"({"hour":3}{})", "text after the object"},
        {R"({"minute":1,"hour":3}{})", "text after the object"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        ParamSetTime param{-7, -7};
        std::string why;
        EXPECT_FALSE(decodeSetTime(text, param, &why));
        // Still -7 means nothing was stored, even for {"minute":1,"hour":3}{} where both members
        // are good and the fault comes after them.
        EXPECT_EQ(param.Hour, -7);
        EXPECT_EQ(param.Minute, -7);
        EXPECT_EQ(why, reason);
        // Without a place for the reason, the same refusal.
        EXPECT_FALSE(decodeSetTime(text, param));
    }
}

TEST(DecodeSetTime, DeepNestingInAnIgnoredMemberIsHandled) {
    // A decoder that calls itself once per level would need 100000 stack frames here. The "hour"
    // placed after the nested value shows that decoding carries on correctly behind it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    ParamSetTime param;
    EXPECT_TRUE(decodeSetTime(R"({"x":)" + deep + R"(,"hour":2})", param));
    EXPECT_EQ(param.Hour, 2);
}

}  // namespace
}  // namespace veycall
