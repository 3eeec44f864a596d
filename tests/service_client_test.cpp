#include "service_client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "address.hpp"
#include "build_config.hpp"

namespace veycall {
namespace {

TEST(CalcSign, DigestOfKeyAndDecimalSecond) {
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
    EXPECT_EQ(requestBody(magic, {{"hour", std::int64_t{3}}}),
              R"({"magic":"0123456789abcdef0123456789abcdef","hour":3})");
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
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.at("magic"), "m");
    EXPECT_EQ(parsed.at("package"), hostile);
}

TEST(AddressProblem, TakesLiteralsAndHostNamesApart) {
    struct Case {
        std::string text;
        Address parts;  // host, shown, inHeader, numeric
    };
    const Case cases[] = {
        {"127.0.0.1", {"127.0.0.1", "127.0.0.1", "127.0.0.1", true}},
        {"10.0.0.5", {"10.0.0.5", "10.0.0.5", "10.0.0.5", true}},
        {"::1", {"::1", "[::1]", "[::1]", true}},
        {"[::1]", {"::1", "[::1]", "[::1]", true}},
        {"fe80::1", {"fe80::1", "[fe80::1]", "[fe80::1]", true}},
        // A zone is for this machine's connection only: the Host header never carries it.
        {"fe80::1%eth0", {"fe80::1%eth0", "[fe80::1%eth0]", "[fe80::1]", true}},
        {"[fe80::1%2]", {"fe80::1%2", "[fe80::1%2]", "[fe80::1]", true}},
        {"fe80::1%br-lan_0.5", {"fe80::1%br-lan_0.5", "[fe80::1%br-lan_0.5]", "[fe80::1]", true}},
        {"localhost", {"localhost", "localhost", "localhost", false}},
        {"dev-box_2.lan", {"dev-box_2.lan", "dev-box_2.lan", "dev-box_2.lan", false}},
        {"a", {"a", "a", "a", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Address parts;
        ASSERT_EQ(addressProblem(c.text, parts), "");
        EXPECT_EQ(parts.host, c.parts.host);
        EXPECT_EQ(parts.shown, c.parts.shown);
        EXPECT_EQ(parts.inHeader, c.parts.inHeader);
        EXPECT_EQ(parts.numeric, c.parts.numeric);
    }
}

TEST(AddressProblem, RefusesAnythingElseOnOnePrintableLine) {
    struct Case {
        std::string text;
        std::string problem;
    };
    const std::string neither = " is neither an IP address nor a host name";
    const std::string notBracketed = " is not an IPv6 address in brackets";
    const std::string badZone = " has a zone that is not an interface name or number";
    const Case cases[] = {
        {"", "the address is empty"},
        {"a b", "the address \"a b\"" + neither},
        {"a/b", "the address \"a/b\"" + neither},
        {"user@host", "the address \"user@host\"" + neither},
        {"host:80", "the address \"host:80\"" + neither},
        {"h?x", "the address \"h?x\"" + neither},
        {"h\r\nx", "the address \"h\\x0d\\x0ax\"" + neither},
        {"say\"hi\\", "the address \"say\\x22hi\\x5c\"" + neither},
        {"::1]", "the address \"::1]\"" + neither},
        {"10.0.0.5%eth0", "the address \"10.0.0.5%eth0\"" + neither},
        // In brackets: an IPv6 literal alone.
        {"[localhost]", "the address \"[localhost]\"" + notBracketed},
        {"[127.0.0.1]", "the address \"[127.0.0.1]\"" + notBracketed},
        {"[::1]:80", "the address \"[::1]:80\"" + notBracketed},
        {"[::1", "the address \"[::1\"" + notBracketed},
        {"[", "the address \"[\"" + notBracketed},
        {"[]", "the address \"[]\"" + notBracketed},
        // A zone is an interface name or number, nothing that could end a header line.
        {"::1%", "the address \"::1%\"" + badZone},
        {"[::1%]", "the address \"[::1%]\"" + badZone},
        {"::1%eth 0", "the address \"::1%eth 0\"" + badZone},
        {"::1%\r\nX-Injected: yes\r\n\r\nPOST /veyipkSvr/uninstall HTTP/1.1",
         "the address \"::1%\\x0d\\x0aX-Injected: yes\\x0d\\x0a\\x0d\\x0aPOST /veyipkSvr/uninstall HTTP/1.1\"" +
             badZone},
        {"::1%\x1b[31m", "the address \"::1%\\x1b[31m\"" + badZone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Address parts;
        EXPECT_EQ(addressProblem(c.text, parts), c.problem);
    }
}

}  // namespace
}  // namespace veycall
