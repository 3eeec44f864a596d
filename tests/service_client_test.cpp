/*
 * These tests pin down how a request is signed and how its JSON body is written, mostly against
 * exact bytes instead of parsed values. The signing tests compare digests for fixed seconds, then
 * check which inputs change the result. The body tests go from simple shapes to single escapes,
 * and end by parsing a body whose argument tries to add members of its own.
 */
#include "service_client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "build_config.hpp"

namespace veycall {
namespace {

TEST(CalcSign, DigestOfKeyAndDecimalSecond) {
    // The digests below hold for one pair of signing texts, so a build configured with others
    // skips the test instead of failing it.
    if (build::kVeyipkSignKey != "vykey" || build::kUpgradeSignKey != "upgrdekey") {
        GTEST_SKIP() << "reference digests are for the default signing texts";
    }
    // Reference values computed outside the program.
    EXPECT_EQ(calcSign(Target::veyipk, 1700000000), "535e28e1e4f6736403f0ae44802efa33");
    EXPECT_EQ(calcSign(Target::upgrade, 1700000000), "18a5fe932b76491efdb53a34f3d12e4c");
    EXPECT_EQ(calcSign(Target::veyipk, 0), "0d4f59ede35150dc4d91d73016ba9340");
    EXPECT_EQ(calcSign(Target::veyipk, -5), "873bb4a469fa65487b9bfad3bd93afab");
}

TEST(CalcSign, DependsOnSecondAndTargetOnly) {
    const std::string magic = calcSign(Target::veyipk, 1765000000);
    EXPECT_EQ(magic.size(), 32u);
    EXPECT_EQ(magic.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(calcSign(Target::veyipk, 1765000000), magic);
    EXPECT_NE(calcSign(Target::veyipk, 1765000001), magic);
    EXPECT_NE(calcSign(Target::upgrade, 1765000000), magic);
}

TEST(RequestBody, Shapes) {
    const std::string magic = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(requestBody(magic, {}), R"({"magic":"0123456789abcdef0123456789abcdef"})");
    EXPECT_EQ(requestBody(magic, {{"package", std::string_view("plugin-qos")}}),
              R"({"magic":"0123456789abcdef0123456789abcdef","package":"plugin-qos"})");
    EXPECT_EQ(requestBody(magic, {{"file", std::string_view("/etc/z log.conf")}}),
              R"({"magic":"0123456789abcdef0123456789abcdef","file":"/etc/z log.conf"})");
    // The type of the value decides its form: a string_view is written in quotes, an int64_t as a
    // bare number.
    EXPECT_EQ(requestBody(magic, {{"hour", std::int64_t{3}}}),
              R"({"magic":"0123456789abcdef0123456789abcdef","hour":3})");
    // The smallest int64_t is spelled as a subtraction because 9223372036854775808 without its
    // sign does not fit the type.
    EXPECT_EQ(requestBody(magic, {{"hour", std::int64_t{-9223372036854775807 - 1}},
                                  {"minute", std::int64_t{9223372036854775807}}}),
              R"({"magic":"0123456789abcdef0123456789abcdef","hour":-9223372036854775808,)"
              R"("minute":9223372036854775807})");
}

TEST(AppendJsonString, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The text of control bytes is built with an explicit length of 3; taken as a C string it
    // would end at its leading NUL and test nothing.
    const Case cases[] = {
        {"", R"("")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\b)", R"("a\\b")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        // Everything else is copied: DEL, "/", HTML characters, UTF-8 and stray high bytes.
        {"\x7f/<>&'%s", "\"\x7f/<>&'%s\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xFF", "\"caf\xC3\xA9 \xE2\x82\xAC \xFF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        appendJsonString(out, c.text);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(RequestBody, HostileArgumentStaysOneStringValue) {
    const std::string hostile = R"(x","magic":"forged\"}{)"
                                "\n\\";
    const std::string body = requestBody("m", {{"package", std::string_view(hostile)}});
    const auto parsed = nlohmann::json::parse(body);
    // A parsed object holds one value per name, so a smuggled second "magic" would still give size
    // 2. The two value checks below are what would expose it.
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.at("magic"), "m");
    EXPECT_EQ(parsed.at("package"), hostile);
}

}  // namespace
}  // namespace veycall
