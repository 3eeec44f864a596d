// The set-up check's lines for a person, made from reports written by hand: each way an answer
// can end, the Date and the clocks, each refusal, a port that answers as something else, and the
// line on the answer signed with the device's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doctor.hpp"

namespace veycall {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// An answer that failed before a final head: finding, the failure's cause and its kind.
Heard failed(Finding finding, std::string cause, bool timedOut = false, FailureKind kind = FailureKind::other) {
    Heard heard;
    heard.finding = finding;
    heard.failure = "send http request failed, POST http://127.0.0.1:9999/veyipkSvr/list: " + cause;
    heard.causeAt = heard.failure.size() - cause.size();
    heard.timedOut = timedOut;
    heard.failureKind = kind;
    if (finding != Finding::badAddress && finding != Finding::noConnection) heard.connectTime = 1234us;
    return heard;
}

// A complete answer with status, a Date whose reading is skew, and a body that is JSON or not.
Heard answered(unsigned status, Finding finding, std::optional<std::int64_t> skew = 0, bool json = true) {
    Heard heard;
    heard.finding = finding;
    heard.connectTime = 512us;
    heard.status = status;
    heard.reason = status == 200 ? "OK" : "Odd\x1b reason";
    heard.took = 12300us;
    heard.date = "Mon, 04 Jan 2027 00:00:00 GMT";
    heard.clockSkew = skew;
    heard.bytes = 2;
    heard.bodyIsJson = json;
    return heard;
}

ServiceReport reportOf(Heard first, int port = 9999) {
    ServiceReport report;
    report.service = "veyipk";
    report.address = "127.0.0.1";
    report.shownAddress = "127.0.0.1";
    report.port = port;
    report.first = std::move(first);
    return report;
}

TEST(SetUpLines, EachAnswerAsALine) {
    const std::string at = "veyipk 127.0.0.1:9999: ";
    Heard cut = answered(200, Finding::incompleteReply);
    cut.bytes.reset();
    cut.bodyIsJson.reset();
    cut.failure = "read http response failed, POST http://127.0.0.1:9999/veyipkSvr/list: read: end of stream";
    cut.causeAt = cut.failure.find("read: ");
    Heard over = cut;
    over.failure = "read http response failed, POST http://127.0.0.1:9999/veyipkSvr/list: the reply is larger";
    over.causeAt = over.failure.find("the reply");
    over.failureKind = FailureKind::tooLarge;
    Heard noDate = answered(200, Finding::healthy, std::nullopt);
    noDate.date.reset();
    Heard twoDates = answered(200, Finding::healthy, std::nullopt);
    twoDates.dateRepeated = true;
    Heard badDate = answered(200, Finding::healthy, std::nullopt);
    badDate.date = "yesterday\x7f";
    Heard oneByte = answered(200, Finding::healthy, 4, false);
    oneByte.bytes = 1;
    Heard passCut = answered(200, Finding::healthy);
    passCut.bodyIsJson.reset();
    passCut.passCut = true;
    struct Case {
        const char* name;
        Heard heard;
        Lines lines;
    };
    // The lines that many answers share, as they follow the service and its address.
    const std::string connected = "connected in 0.512 ms";
    const std::string ok = "HTTP 200 OK in 12.3 ms, 2 bytes";
    const std::string refused = "HTTP 403 Odd\\x1b reason in 12.3 ms, 2 bytes";
    const std::string json = "the body is JSON";
    const std::string agree = "the device's clock agrees with this machine's (within 5 s)";
    const Case cases[] = {
        {"bad address", failed(Finding::badAddress, "no such name"), {"bad address: no such name"}},
        {"refused connection",
         failed(Finding::noConnection, "connect: Connection refused", false, FailureKind::connectionRefused),
         {"no connection: connect: Connection refused (is the service running, and on this port?)"}},
        {"no connection in time",
         failed(Finding::noConnection, "connect: timed out", true),
         {"no connection: connect: timed out (the time limit ran out before a connection was made)"}},
        {"not sent in time",
         failed(Finding::notSent, "write: timed out", true),
         {"connected in 1.23 ms",
          "not sent: write: timed out (the time limit ran out before the request "
          "went out)"}},
        {"no reply",
         failed(Finding::noReply, "read: end of stream"),
         {"connected in 1.23 ms", "no reply: read: end of stream"}},
        {"healthy, the clocks agree", answered(200, Finding::healthy, -4), {connected, ok, json, agree}},
        {"one byte, not JSON, a clock ahead",
         [&] {
             Heard h = oneByte;
             h.clockSkew = 3630;
             return h;
         }(),
         {connected, "HTTP 200 OK in 12.3 ms, 1 byte", "the body is not JSON",
          "the device's clock is 1 h 1 min ahead of this machine's"}},
        {"the pass cut short: no line on the body", passCut, {connected, ok, agree}},
        {"no Date",
         noDate,
         {connected, ok, json, "no Date header: the device's clock cannot be compared with this machine's"}},
        {"two Dates", twoDates, {connected, ok, json, "more than one Date header: the device's clock cannot be read"}},
        {"a Date that does not read",
         badDate,
         {connected, ok, json, "the Date header \"yesterday\\x7f\" cannot be read"}},
        {"a body that did not end",
         cut,
         {connected, "HTTP 200 OK in 12.3 ms", "its body did not end: read: end of stream", agree}},
        {"a body over the cap",
         over,
         {connected, "HTTP 200 OK in 12.3 ms", "its body was not read: the reply is larger", agree}},
        {"refused, the clocks'",
         answered(403, Finding::refusedClock, -7200),
         {connected, refused, json, "the device's clock is 2 h behind this machine's",
          "refused (403): the magic is signed with this machine's clock, and the device's clock (or its NTP) "
          "needs fixing; until it is, --device-clock signs with the device's clock"}},
        {"refused, the signing texts'",
         answered(403, Finding::refusedSigningText),
         {connected, refused, json, agree,
          "refused (403): the signing texts of this build and the device may differ (the build setting "
          "VEYCALL_VEYIPK_SIGN_KEY)"}},
        {"refused, either",
         answered(403, Finding::refusedEither, 10),
         {connected, refused, json, "the device's clock is 10 s ahead of this machine's",
          "refused (403): either the magic is signed with this machine's clock, and the device's clock (or its "
          "NTP) needs fixing, or the signing texts of this build and the device may differ (the build setting "
          "VEYCALL_VEYIPK_SIGN_KEY)"}},
        {"another service on the port",
         answered(404, Finding::notThisService),
         {connected, "HTTP 404 Odd\\x1b reason in 12.3 ms, 2 bytes", json, agree,
          "this port answers, but not as the package-manager service: try -u, or the package-manager service's "
          "port"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines wanted;
        for (const std::string& line : c.lines) wanted.push_back(at + line);
        EXPECT_EQ(setUpLines(reportOf(c.heard), kVeyipk, false), wanted);
    }
}

// Checked beside the other service, a port that answers as something else is held by it; the
// upgrade service's advice speaks of -u the other way; the address as the exchange took it apart,
// or as given when it was not taken.
TEST(SetUpLines, WhereTheServiceWasLookedFor) {
    ServiceReport report = reportOf(answered(404, Finding::notThisService), 8899);
    report.service = "upgrade";
    EXPECT_EQ(setUpLines(report, kUpgrade, true).back(),
              "upgrade 127.0.0.1:8899: this port answers, but not as the upgrade service: something else holds port "
              "8899");
    EXPECT_EQ(setUpLines(report, kUpgrade, false).back(),
              "upgrade 127.0.0.1:8899: this port answers, but not as the upgrade service: try leaving out -u, or the "
              "upgrade service's port");
    report.address = "::1";
    report.shownAddress = "[::1]";
    EXPECT_EQ(setUpLines(report, kUpgrade, false).front(), "upgrade [::1]:8899: connected in 0.512 ms");
    report.address = "bad\naddress";
    report.shownAddress.clear();
    EXPECT_EQ(setUpLines(report, kUpgrade, false).front(), "upgrade bad\\x0aaddress:8899: connected in 0.512 ms");
}

// The answer signed with the device's clock gets one more line, after the first answer's.
TEST(SetUpLines, TheDeviceClocksSecondAnswer) {
    ServiceReport report = reportOf(answered(403, Finding::refusedClock, 7200));
    report.deviceClock = true;
    report.second = answered(200, Finding::healthy);
    const std::string at = "veyipk 127.0.0.1:9999: ";
    Lines lines = setUpLines(report, kVeyipk, false);
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), at + "with the device's clock: HTTP 200 OK");
    report.second = failed(Finding::noReply, "read: end of stream");
    EXPECT_EQ(setUpLines(report, kVeyipk, false).back(), at + "with the device's clock: no reply: read: end of stream");
}

}  // namespace
}  // namespace veycall
