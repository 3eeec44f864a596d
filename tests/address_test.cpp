/*
 * Two tables drive addressProblem: the first holds texts it accepts, the second texts it refuses.
 * An accepted text gives an empty string and fills the Address passed in; a refused one gives the
 * message to print. Each row is independent, so a new form of address needs only a new row.
 */
#include "address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veycall {
namespace {

TEST(Address, TakesLiteralsAndHostNamesApart) {
    struct Case {
        std::string text;
        // Filled by position, so the order of the members in Address matters. For "[::1]" the host
        // is the bare "::1", while shown and inHeader keep the brackets.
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
        // Fresh for each row, so values left by an earlier row cannot satisfy the checks below.
        Address parts;
        // A refusal ends the whole test here, since the parts would then mean nothing.
        ASSERT_EQ(addressProblem(c.text, parts), "");
        EXPECT_EQ(parts.host, c.parts.host);
        EXPECT_EQ(parts.shown, c.parts.shown);
        EXPECT_EQ(parts.inHeader, c.parts.inHeader);
        EXPECT_EQ(parts.numeric, c.parts.numeric);
    }
}

TEST(Address, RefusesAnythingElseOnOnePrintableLine) {
    struct Case {
        std::string text;
        std::string problem;
    };
    const std::string neither = " is neither an IP address nor a host name";
    const std::string notBracketed = " is not an IPv6 address in brackets";
    const std::string badZone = " has a zone that is not an interface name or number";
    // Control characters, double quotes and backslashes are expected as \x and two lower-case hex
    // digits, so CR LF becomes \x0d\x0a and the message stays on one line.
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
        // Needed for the call only; its content after a refusal is not checked.
        Address parts;
        EXPECT_EQ(addressProblem(c.text, parts), c.problem);
    }
}

}  // namespace
}  // namespace veycall
