// --doctor's findings against hostile and odd loopback servers, as lines and as the --json
// document: each finding with its exit status and fields, the magic never shown, the clock read
// when the head arrived, every date form, and what happened told apart.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "service_report.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

using nlohmann::json;

constexpr const char* kImf = "%a, %d %b %Y %H:%M:%S GMT";

std::string reply(const std::string& statusLine, const std::string& fields, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// The one service of a --doctor --json run, after checking that the document is whole.
json serviceOf(const RunResult& result) {
    const json document = json::parse(result.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << result.out;
    if (document.is_discarded() || document["services"].size() != 1) return json::object();
    EXPECT_EQ(document["healthy"], result.status == 0);
    return document["services"][0];
}

// Each finding: its status, and the fields that tell it, in the document and in the lines.
TEST(DoctorFindings, EachFindingAsJson) {
    const std::string body = R"({"result":1})";
    Stub stub;
    Stub ahead({"--clock-offset", "7200"});
    // The Date is taken when the server answers: the case may come long after the test began.
    TestServer agreeing(reply("403 Forbidden", "Date: " + std::string(kDateOfAnswer) + "\r\n", body));
    TestServer noDate(reply("403 Forbidden", "", body));
    TestServer failing(reply("500 Internal Server Error", "", body));
    TestServer silent("", {.ending = Ending::hold});
    TestServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", {.ending = Ending::hold});
    TestServer overCap("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(build::kMaxReplyBytes + 1) + "\r\n\r\n",
                       {.ending = Ending::hold});
    struct Case {
        std::vector<std::string> args;  // after --doctor --json
        std::string finding;
        int status;
        bool connected;
        bool headed;       // status and reason are set
        std::string line;  // one of the person's lines ends with this
    };
    const std::string port = std::to_string(freePort());
    const Case cases[] = {
        {{"-p", stub.veyipkPort}, "healthy", 0, true, true, ": the body is JSON"},
        {{"-a", "not an address!", "-p", "9999"},
         "bad-address",
         1,
         false,
         false,
         ": bad address: the address \"not an address!\" is neither an IP address nor a host name"},
        {{"-p", port}, "no-connection", 2, false, false, "(is the service running, and on this port?)"},
        {{"--max-time", "1", "-p", std::to_string(silent.port())},
         "no-reply",
         4,
         true,
         false,
         ": no reply: read: timed out"},
        {{"--max-time", "1", "-p", std::to_string(cut.port())},
         "incomplete-reply",
         4,
         true,
         true,
         ": its body did not end: read: timed out"},
        {{"-p", std::to_string(overCap.port())},
         "incomplete-reply",
         4,
         true,
         true,
         ": its body was not read: the reply is larger than " + std::to_string(build::kMaxReplyBytes) + " bytes"},
        {{"-p", ahead.veyipkPort},
         "refused-clock",
         3,
         true,
         true,
         "until it is, --device-clock signs with the device's clock"},
        {{"-p", std::to_string(agreeing.port())},
         "refused-signing-text",
         3,
         true,
         true,
         "(the build setting VEYCALL_VEYIPK_SIGN_KEY)"},
        {{"-p", std::to_string(noDate.port())},
         "refused-either",
         3,
         true,
         true,
         "(the build setting VEYCALL_VEYIPK_SIGN_KEY)"},
        {{"-p", stub.upgradePort}, "not-this-service", 3, true, true, "or the package-manager service's port"},
        {{"-p", std::to_string(failing.port())}, "other-status", 3, true, true, ": the body is JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finding + " " + testing::PrintToString(c.args));
        std::vector<std::string> args{"--doctor", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = runVeycall(args, {.timeLimit = 30});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");
        const json service = serviceOf(result);
        EXPECT_EQ(service["finding"], c.finding);
        EXPECT_EQ(service["exit_status"], c.status);
        EXPECT_EQ(service["service"], "veyipk");
        EXPECT_EQ(service["connected"], c.connected);
        EXPECT_EQ(service["connect_ms"].is_number(), c.connected);
        EXPECT_EQ(service["status"].is_number(), c.headed);
        EXPECT_EQ(service["reason"].is_string(), c.headed);
        EXPECT_EQ(service["bytes"].is_number(), c.finding != "incomplete-reply" && c.headed);
        EXPECT_EQ(service["clock_skew_s"].is_number_integer(), c.finding == "healthy" || c.finding == "refused-clock" ||
                                                                   c.finding == "refused-signing-text" ||
                                                                   c.finding == "not-this-service");
        EXPECT_EQ(service["clock_skew"].is_string(), service["clock_skew_s"].is_number_integer());
        ASSERT_TRUE(service["lines"].is_array());
        const auto& lines = service["lines"];
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const json& line) {
            return line.get<std::string>().ends_with(c.line);
        })) << service.dump(2);
        // The lines are the report a person gets without --json.
        std::vector<std::string> plain{"--doctor"};
        plain.insert(plain.end(), c.args.begin(), c.args.end());
        const RunResult person = runVeycall(plain, {.timeLimit = 30});
        EXPECT_EQ(linesOf(person.out).size(), lines.size()) << person.out;
        EXPECT_EQ(person.status, c.status);
    }
    const RunResult skewed = runVeycall({"--doctor", "--json", "-p", ahead.veyipkPort});
    const json service = serviceOf(skewed);
    EXPECT_GE(service["clock_skew_s"].get<long long>(), 7199);
    EXPECT_LE(service["clock_skew_s"].get<long long>(), 7201);
    // The same in the words of the check's lines.
    EXPECT_EQ(service["clock_skew"], "2 h ahead of");
}

// What the set-up check prints of a reply that echoes the magic, of every date form, of a body
// that takes its time, and of a request that never went out.
TEST(DoctorFindings, HostileAndOddReplies) {
    // The reason phrase and the Date echo the request's magic in capitals; a reason of 1 MB.
    TestServer echo("HTTP/1.1 403 " + std::string(kEchoMagic) + "\r\nDate: x" + std::string(kEchoMagic) +
                    "\r\nContent-Length: 2\r\n\r\n{}");
    for (const bool asJson : {false, true}) {
        std::vector<std::string> args{"--doctor", "-p", std::to_string(echo.port())};
        if (asJson) args.push_back("--json");
        RunResult result = runVeycall(args);
        const std::string magic = magicOf(echo.requests().back().body);
        std::transform(result.out.begin(), result.out.end(), result.out.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(result.out.find(magic), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(std::string(32, '*')), std::string::npos) << result.out;
    }
    TestServer longReason("HTTP/1.1 500 " + std::string(1000000, 'r') + "\r\nContent-Length: 0\r\n\r\n");
    const RunResult capped = runVeycall({"--doctor", "-p", std::to_string(longReason.port())});
    EXPECT_NE(capped.out.find("HTTP 500 " + std::string(200, 'r') + " in "), std::string::npos);
    EXPECT_EQ(capped.out.find(std::string(201, 'r')), std::string::npos);

    // The three date forms, each of a clock that agrees: the refusal is the signing texts'.
    for (const char* form : {kImf, "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        SCOPED_TRACE(form);
        TestServer server(reply("403 Forbidden", "Date: " + dateNow(0, form) + "\r\n", "{}"));
        const RunResult result = runVeycall({"--doctor", "--json", "-p", std::to_string(server.port())});
        EXPECT_EQ(serviceOf(result)["finding"], "refused-signing-text") << result.out;
    }

    // A 403 whose 6-byte body takes 6 s: its Date was right when the head came.
    const std::string head = "HTTP/1.1 403 Forbidden\r\nDate: " + dateNow() + "\r\nContent-Length: 6\r\n\r\n";
    ScriptedServer slow({fixed(head + "{\"a\":1}")}, {.dripFrom = head.size()});
    const RunResult dripped = runVeycall({"--doctor", "-p", std::to_string(slow.port())}, {.timeLimit = 30});
    EXPECT_NE(dripped.out.find("the device's clock agrees with this machine's"), std::string::npos) << dripped.out;

    // One byte is one byte.
    TestServer one(reply("200 OK", "", "1"));
    EXPECT_NE(runVeycall({"--doctor", "-p", std::to_string(one.port())}).out.find(", 1 byte\n"), std::string::npos);

    // The first note blocks on a full standard error past the limit: no connection is made, which
    // is no-connection whatever the time limit, and -v says why.
    TestServer never(reply("200 OK", "", "{}"));
    const RunResult notSent = runVeycall({"-v", "--max-time", "0.5", "--doctor", "-p", std::to_string(never.port())},
                                         {.stderrFull = true, .timeLimit = 30});
    EXPECT_EQ(notSent.status, 2);
    EXPECT_TRUE(never.requests().empty());
    EXPECT_EQ(notSent.out.find("connected in"), std::string::npos) << notSent.out;
    EXPECT_NE(notSent.out.find(": no connection: connect: timed out (the time limit ran out before a connection was "
                               "made)"),
              std::string::npos)
        << notSent.out;
    TestServer silent("", {.ending = Ending::hold});
    const RunResult noted = runVeycall({"-v", "--max-time", "0.5", "--doctor", "-p", std::to_string(silent.port())});
    EXPECT_NE(noted.err.find("* the time limit (--max-time) ran out\n"), std::string::npos) << noted.err;
}

// The clocks are judged by the rule that --device-clock resends by: a Date 32 s or more ahead, or
// 31 s or more behind, is the clocks'; between 5 s and that, both causes; two Dates prove nothing.
TEST(DoctorFindings, TheClocksByOneRule) {
    struct Case {
        std::string name;
        ScriptedServer::Answer answer;
        std::string finding;
        bool skewKnown;
        std::string line;  // one of the person's lines ends with this
    };
    const auto dated = [](std::string fields) {
        return [fields](const std::string&) {
            std::string text = fields;
            for (std::size_t at; (at = text.find("{+")) != std::string::npos;) {
                const std::size_t end = text.find('}', at);
                text.replace(at, end - at + 1, dateNow(std::stoll(text.substr(at + 2, end - at - 2))));
            }
            return refusal(text);
        };
    };
    const Case cases[] = {
        {"31 s ahead", dated("Date: {+31}\r\n"), "refused-either", true, "or the signing texts of this build"},
        {"40 s ahead", dated("Date: {+40}\r\n"), "refused-clock", true, "--device-clock signs with the device's clock"},
        {"40 s behind", dated("Date: {+-40}\r\n"), "refused-clock", true,
         "--device-clock signs with the device's clock"},
        {"two Dates, the first an hour ahead", dated("Date: {+3600}\r\nDate: {+0}\r\n"), "refused-either", false,
         ": more than one Date header: the device's clock cannot be read"},
        {"two Dates, the second an hour ahead", dated("Date: {+0}\r\nDate: {+3600}\r\n"), "refused-either", false,
         ": more than one Date header: the device's clock cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.answer});
        const RunResult result = runVeycall({"--doctor", "--json", "-p", std::to_string(server.port())});
        const json service = serviceOf(result);
        EXPECT_EQ(service["finding"], c.finding);
        EXPECT_EQ(service["clock_skew_s"].is_number_integer(), c.skewKnown) << service.dump();
        const auto& lines = service["lines"];
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const json& line) {
            const std::string text = line.get<std::string>();
            return text.find(c.line) != std::string::npos;
        })) << service.dump(2);
        EXPECT_EQ(result.status, 3);
    }
}

// The reason phrase exactly as sent, an empty one included: in the trace, the lines and the JSON.
TEST(DoctorFindings, AnEmptyReasonStaysEmpty) {
    TestServer server("HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\n{}");
    const json service = serviceOf(runVeycall({"--doctor", "--json", "-p", std::to_string(server.port())}));
    EXPECT_EQ(service["reason"], "");
    const RunResult lines = runVeycall({"--doctor", "-p", std::to_string(server.port())});
    EXPECT_NE(lines.out.find(": HTTP 200  in "), std::string::npos) << lines.out;
    const RunResult traced = runVeycall({"-v", "-p", std::to_string(server.port()), "list"});
    const std::vector<std::string> err = linesOf(traced.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "< HTTP/1.1 200 "), err.end()) << traced.err;
    EXPECT_EQ(traced.status, 0);
}

// --json with --raw is refused for a command, whose document holds the body; --doctor ignores --raw.
TEST(DoctorFindings, JsonWithRawOnlyWithDoctor) {
    const RunResult refused = runVeycall({"-v", "--json", "--raw", "list"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "argument format error, use help to get usage\n"
              "* --json and --raw do not go together: --json writes the body into its document\n");
    EXPECT_EQ(refused.status, 1);
    const RunResult doctor = runVeycall({"--raw", "--json", "--doctor", "-p", std::to_string(freePort())});
    EXPECT_EQ(serviceOf(doctor)["finding"], "no-connection");
    EXPECT_EQ(doctor.status, 2);
}

}  // namespace
}  // namespace veycall::test
