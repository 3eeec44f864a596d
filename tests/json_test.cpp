// --json with a command: one document in the set-up check's shape, with the command, its argument
// and the reply body; a finding for every way a command can end; the body as a JSON value, a
// string or null; and --device-clock in both documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "build_config.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Runs veycall --json with args, and checks the document against what --json promises.
json documentOf(const std::vector<std::string>& args, RunResult* out = nullptr) {
    std::vector<std::string> all{"--json"};
    all.insert(all.end(), args.begin(), args.end());
    const long long before = unixNow();
    const RunResult result = runVeycall(all, {.timeLimit = 30});
    if (out != nullptr) *out = result;
    return expectDocument(result, before, unixNow());
}

// Every finding that a command can give (not-sent needs small socket buffers:
// tests/request_not_sent_test.sh), each with its members.
TEST(JsonDocument, EachFindingOfACommand) {
    Stub stub;
    Stub ahead({"--clock-offset", "7200"});
    TestServer agreeing(refusal("Date: " + std::string(kDateOfAnswer) + "\r\n"));
    TestServer noDate(refusal(""));
    TestServer silent("", {.ending = Ending::hold});
    TestServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", {.ending = Ending::hold});
    struct Case {
        std::vector<std::string> args;
        std::string finding;
        std::optional<unsigned> status;  // the HTTP status
        bool body;                       // a body came whole
    };
    const Case cases[] = {
        {{"-p", stub.veyipkPort, "list"}, "healthy", 200, true},
        {{"-a", "not an address!", "list"}, "bad-address", {}, false},
        {{"-p", std::to_string(freePort()), "list"}, "no-connection", {}, false},
        {{"--max-time", "1", "-p", std::to_string(silent.port()), "list"}, "no-reply", {}, false},
        {{"--max-time", "1", "-p", std::to_string(cut.port()), "list"}, "incomplete-reply", 200, false},
        {{"-p", ahead.veyipkPort, "list"}, "refused-clock", 403, true},
        {{"-p", std::to_string(agreeing.port()), "list"}, "refused-signing-text", 403, true},
        {{"-p", std::to_string(noDate.port()), "list"}, "refused-either", 403, true},
        // A command's 404 is the service's own answer: "no package X".
        {{"-p", stub.veyipkPort, "info", "nosuch"}, "other-status", 404, true},
        {{"-p", stub.upgradePort, "list"}, "other-status", 404, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult result;
        const json document = documentOf(c.args, &result);
        EXPECT_EQ(document["finding"], c.finding);
        EXPECT_EQ(document["status"].is_null(), !c.status);
        if (c.status) {
            EXPECT_EQ(document["status"], *c.status);
        }
        EXPECT_EQ(document["body"].is_null(), !c.body);
        EXPECT_EQ(document["lines"].empty(), c.body);
        EXPECT_EQ(document["command"], c.args[c.args.size() - (c.args.back() == "nosuch" ? 2 : 1)]);
        EXPECT_EQ(document["argument"].is_null(), c.args.back() != "nosuch");
        EXPECT_EQ(document["service"], "veyipk");
        EXPECT_EQ(document.contains("device_clock"), false);
        EXPECT_EQ(result.err, "");
    }
}

// "Already installed" and a refusal end alike (3); the HTTP status tells them apart.
TEST(JsonDocument, AlreadyInstalledReadByStatus) {
    Stub stub;
    const json installed = documentOf({"-p", stub.veyipkPort, "install", "plugin-qos"});
    EXPECT_EQ(installed["finding"], "healthy");
    EXPECT_EQ(installed["argument"], "plugin-qos");
    EXPECT_EQ(installed["body"]["msg"], "installed plugin-qos");
    RunResult again;
    const json twice = documentOf({"-p", stub.veyipkPort, "install", "plugin-qos"}, &again);
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(twice["status"], 409);
    EXPECT_EQ(twice["finding"], "other-status");
    EXPECT_EQ(twice["body"]["msg"], "package plugin-qos is already installed");
}

// The body as the JSON value it is, byte for byte; as a string when its bytes are not exactly one
// JSON text; null without a complete body.
TEST(JsonDocument, TheBodyAsItCame) {
    struct Case {
        std::string name;
        std::string body;
        std::string written;  // how the document writes it, after "body":
    };
    const Case cases[] = {
        {"an object, spaces kept", "{ \"a\" : [1, 2.50] }", "{ \"a\" : [1, 2.50] }"},
        // A JSON body's line breaks are blanks in the document, which is one line.
        {"on two lines", "{\"a\":\n1}\n", "{\"a\": 1} "},
        {"CR LF and a lone CR", "\r\n[\"x\",\r\n\r 2]\r\n", "  [\"x\",    2]  "},
        {"a number", "42", "42"},
        {"plain text", "no such package", "\"no such package\""},
        {"text with quotes and a line break", "a \"b\"\n\\", R"("a \"b\"\n\\")"},
        {"invalid UTF-8", "ok \xff\xc3(", "\"ok \xEF\xBF\xBD\xEF\xBF\xBD(\""},
        {"JSON after a byte-order mark", "\xEF\xBB\xBF{}", "\"\xEF\xBB\xBF{}\""},
        {"two JSON texts", "{}{}", "\"{}{}\""},
        {"empty", "", "\"\""},
        // A NUL byte ends the input for the JSON parser: what follows it must not pass for JSON.
        {"a NUL after a JSON text", "{\"result\":0}\0,\"forged\":true} trailing"s,
         R"("{\"result\":0}\u0000,\"forged\":true} trailing")"},
        {"a NUL, then bytes that are not UTF-8", "[1]\0\xff{}"s, "\"[1]\\u0000\xEF\xBF\xBD{}\""},
        {"a NUL inside a string (a guard)", "[\"a\0b\"]"s, R"("[\"a\u0000b\"]")"},
        {"a NUL alone (a guard)", "\0"s, R"("\u0000")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(httpResponse(200, c.body));
        RunResult result;
        const json document = documentOf({"-p", std::to_string(server.port()), "list"}, &result);
        EXPECT_TRUE(result.out.ends_with(",\"body\":" + c.written + "}\n")) << result.out;
        const bool isJson = c.written == c.body || c.written.find('"') != 0;
        EXPECT_EQ(document["body_is_json"], isJson);
        EXPECT_EQ(result.status, 0);
        // The set-up check reads the body alike.
        const json check = documentOf({"--doctor", "-p", std::to_string(server.port())});
        EXPECT_EQ(check["services"][0]["body_is_json"], isJson);
    }
}

// A pretty-printed reply of several steps of the pass, sent in chunks whose ends fall anywhere:
// the document holds it on one line, and --raw and the indented form print it as they always
// have, its line breaks and all.
TEST(JsonDocument, ALongPrettyBodyOnOneLine) {
    std::string pretty = "{\r\n  \"packages\": [";
    for (int i = 0; pretty.size() < 100 * 1024; ++i) {
        pretty += (i % 3 ? "\n    " : "\r\n    ") + ("{\"name\": \"plugin-" + std::to_string(i) + "\"},");
    }
    pretty += "\n    {}\n  ]\n}\n";
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0, size = 1; at < pretty.size(); at += size, size = size * 7 % 20011 + 1) {
        const std::string piece = pretty.substr(at, size);
        std::ostringstream head;
        head << std::hex << piece.size() << "\r\n";
        chunked += head.str() + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    TestServer server(chunked);
    RunResult result;
    const json document = documentOf(withPort(server, {"list"}), &result);
    EXPECT_EQ(document["body"], json::parse(pretty));
    std::string oneLine = pretty;
    std::replace_if(
        oneLine.begin(), oneLine.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    EXPECT_TRUE(result.out.ends_with(",\"body\":" + oneLine + "}\n"));
    EXPECT_EQ(runVeycall(withPort(server, {"--raw", "list"})).out, pretty);
    TestServer plain(httpResponse(200, pretty));
    EXPECT_EQ(runVeycall(withPort(server, {"list"})).out, runVeycall(withPort(plain, {"list"})).out);
}

// The pass over a body that tells whether it is JSON costs little beside the body itself, whatever
// its shape: the peak of --json is within 16 MiB of that of --raw for the same body, each run
// started by a small parent so that only its own pages count.
TEST(JsonDocument, ThePassOverTheBodyHoldsLittle) {
    if (underSanitizers()) GTEST_SKIP() << "the sanitizers' shadow memory says nothing of the program's";
    const std::size_t size = 24 * 1024 * 1024;
    std::string blank = "[";
    while (blank.size() < size) blank += "  [] ,\n";
    blank += "[]]";
    std::string objects = "[";
    while (objects.size() < size) objects += "{\"name\":\"plugin\",\"n\":12},";
    objects += "{}]";
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"deep", std::string(size / 2, '[') + std::string(size / 2, ']')},
        {"blank", blank},
        {"one long string", std::string(size, 'x').insert(0, 1, '"').append(1, '"')},
        {"one long number", std::string(size, '7').insert(0, "0.")},
        {"small objects", objects},
    };
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        TestServer server(httpResponse(200, body));
        const RunOptions options{.stdoutTo = StdoutTo::devNull, .timeLimit = 60, .peakFromSmallParent = true};
        const RunResult raw = runVeycall(withPort(server, {"--raw", "list"}), options);
        const RunResult json = runVeycall(withPort(server, {"--json", "list"}), options);
        EXPECT_EQ(raw.status, 0);
        EXPECT_EQ(json.status, 0);
        EXPECT_GT(raw.peakKiB, static_cast<long>(size / 1024));
        EXPECT_LE(json.peakKiB, raw.peakKiB + 16 * 1024) << json.peakKiB << " KiB against " << raw.peakKiB;
    }
}

// When standard output fails, the status is as without --json: 5 after a 2xx, 3 after a refusal.
TEST(JsonDocument, StandardOutputThatFails) {
    TestServer fine(httpResponse(200, "{}"));
    TestServer refusing(httpResponse(409, "{}"));
    EXPECT_EQ(runVeycall({"--json", "-p", std::to_string(fine.port()), "list"}, {.stdoutTo = StdoutTo::devFull}).status,
              5);
    EXPECT_EQ(
        runVeycall({"--json", "-p", std::to_string(refusing.port()), "list"}, {.stdoutTo = StdoutTo::devFull}).status,
        3);
}

// --device-clock in both documents: the members describe the answer that decided the status, and
// device_clock whether a resend went and what the first answer was.
TEST(JsonDocument, DeviceClockInBothDocuments) {
    for (const char* offset : {"7200", "-7200"}) {
        SCOPED_TRACE(offset);
        Stub device({"--clock-offset", offset});
        const long long before = unixNow();
        for (const json& document : {documentOf({"--device-clock", "-p", device.veyipkPort, "list"}),
                                     documentOf({"--device-clock", "--doctor", "-p", device.veyipkPort})}) {
            const json& service = document.contains("services") ? document["services"][0] : document;
            EXPECT_EQ(service["finding"], "healthy") << document.dump();
            EXPECT_EQ(service["status"], 200);
            const json& clock = service["device_clock"];
            EXPECT_EQ(clock["resent"], true);
            EXPECT_EQ(clock["first_status"], 403);
            EXPECT_EQ(clock["first_finding"], "refused-clock");
            const long long second = clock["device_second"];
            EXPECT_NEAR(second, before + std::stoll(offset), 5);
        }
    }
    // A refusal that proves nothing: no resend, and the first answer stands.
    TestServer agreeing(refusal("Date: " + std::string(kDateOfAnswer) + "\r\n"));
    for (const json& document : {documentOf({"--device-clock", "-p", std::to_string(agreeing.port()), "list"}),
                                 documentOf({"--device-clock", "--doctor", "-p", std::to_string(agreeing.port())})}) {
        const json& service = document.contains("services") ? document["services"][0] : document;
        EXPECT_EQ(service["finding"], "refused-signing-text");
        EXPECT_EQ(service["device_clock"],
                  json::parse(R"({"resent":false,"first_status":403,"first_finding":"refused-signing-text",)"
                              R"("device_second":null})"));
    }
    // A second refusal: resent, and still refused, now by the signing texts.
    ScriptedServer twice({[](const std::string&) { return refusal("Date: " + dateNow(7200) + "\r\n"); }});
    const json document = documentOf({"--device-clock", "-p", std::to_string(twice.port()), "list"});
    EXPECT_EQ(twice.connections(), 2);
    EXPECT_EQ(document["finding"], "refused-signing-text");
    EXPECT_EQ(document["device_clock"]["resent"], true);
    EXPECT_EQ(document["device_clock"]["first_finding"], "refused-clock");
}

}  // namespace
}  // namespace veycall::test
