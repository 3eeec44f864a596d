// The fault table: what the service or the environment does, and what the executable shows: one
// defined report line (or the reply as it is), the exit status, nothing on standard error, and
// never a signing text or a magic.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "exchange.hpp"
#include "indent.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

std::string times(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

constexpr std::string_view kSend = "send http request failed, ";
constexpr std::string_view kRead = "read http response failed, ";

// A reply whose header section has about `size` bytes, in fields of 1,000 bytes each.
std::string headerOfSize(std::size_t size, const std::string& body) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    for (int i = 0; head.size() + 1000 < size; ++i) {
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(980, 'f') + "\r\n";
    }
    return head + "\r\n" + body;
}

TEST(FaultTable, ServiceSide) {
    const std::string json = R"({"packages":[{"name":"a"}]})";
    const std::string deep = std::string(5000, '[') + std::string(240, '0') + std::string(5000, ']');
    std::string large = R"({"packages":[)";
    while (large.size() < 50u * 1024 * 1024) large += R"({"name":"plugin-xxxxxxxx","version":"1.0.0"},)";
    large.back() = ']';
    large += '}';
    const std::string oddBytes = std::string("[\"a\0b\xff\xfe\xc3(\x80\",1]", 12);

    struct Case {
        std::string name;
        std::string response;  // empty with `down`: nothing listens
        Ending ending;
        std::string_view message;  // a failure report's message, or empty when the reply is printed
        std::string detail;        // what follows "POST http://HOST:PORT/PATH: " in the report
        std::string printed;       // the reply whose indented form is printed
        int status;
        bool down = false;
    };
    const Case cases[] = {
        {"service down", "", Ending::close, kSend, "connect: Connection refused", "", 2, true},
        {"reset before any byte", "", Ending::reset, kSend, "read: Connection reset by peer", "", 4},
        {"reset in the middle of the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(3000, 'x'), Ending::reset, kRead,
         "read: Connection reset by peer", "", 4},
        {"Content-Length longer than the body", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n[1,2]", Ending::close,
         kRead, "read: partial message", "", 4},
        {"broken chunked body",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n[1,2\r\nzz\r\n]\r\n0\r\n\r\n", Ending::close, kRead,
         "read: bad chunk", "", 4},
        {"a reply that is not HTTP", "SSH-2.0-whatever\r\n\r\n", Ending::close, kSend, "read: bad version", "", 4},
        {"a header section of 1 MB", headerOfSize(1000000, json), Ending::close, {}, "", json, 0},
        {"a header section over 1 MiB", headerOfSize(1024 * 1024 + 2000, json), Ending::close, kSend,
         "read: header limit exceeded", "", 4},
        {"a header field over 64 KB",
         "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(70000, 'f') + "\r\nContent-Length: 2\r\n\r\n[]", Ending::close,
         kSend, "read: field value too large", "", 4},
        {"a trailer field over 64 KB",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\nX-Filler: " + std::string(70000, 'f') +
             "\r\n\r\n",
         Ending::close, kRead, "read: field value too large", "", 4},
        {"403, the service says no", httpResponse(403, json), Ending::close, {}, "", json, 3},
        {"500 cut short after its head", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 50\r\n\r\n[1,2]",
         Ending::close, kRead, "read: partial message", "", 3},
        {"a 50 MB body", httpResponse(200, large), Ending::close, {}, "", large, 0},
        {"a 10 KB body nested 5,000 deep", httpResponse(200, deep), Ending::close, {}, "", deep, 0},
        {"NUL and invalid UTF-8 bytes", httpResponse(200, oddBytes), Ending::close, {}, "", oddBytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestServer> server;
        int port = freePort();
        if (!c.down) {
            server.emplace(c.response, ServerOptions{.ending = c.ending});
            port = server->port();
        }
        const long long before = unixNow();
        const RunResult result = runVeycall({"-p", std::to_string(port), "list"});
        const long long after = unixNow();
        if (c.message.empty()) {
            EXPECT_TRUE(result.out == indentStr(c.printed) + "\n") << "output differs from the indented reply";
        } else {
            EXPECT_EQ(result.out, std::string(c.message) + "POST http://127.0.0.1:" + std::to_string(port) +
                                      "/veyipkSvr/list: " + c.detail + "\n");
        }
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
        expectNoSecrets(result, before, after);
        // Again with --json: one document, the same status, the reply (when printed) as its body.
        if (c.name == "a 50 MB body" && underSanitizers()) continue;
        const RunResult json = runVeycall({"--json", "-p", std::to_string(port), "list"});
        const nlohmann::json document = expectDocument(json, before, unixNow());
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(json.err, "");
        EXPECT_EQ(document["body"].is_null(), !c.message.empty());
        EXPECT_EQ(document["lines"].size(), c.message.empty() ? 0u : 1u);
    }
}

// A hostile service: parts of a reply that never end, or that claim to be too large, cost bounded
// memory and time and end in one report. A body may take the reply cap, and what reads it a few
// MiB more; a head, a chunk header or a trailer takes little.
TEST(FaultTable, HostileService) {
    constexpr long kMiB = 1024;
    const long kBodyBoundKiB = static_cast<long>(build::kMaxReplyBytes / 1024) + 16 * kMiB;
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string tooLarge = "the reply is larger than " + std::to_string(build::kMaxReplyBytes) + " bytes";
    struct Case {
        std::string name;
        std::string response;
        std::string endless;  // written over and over after response
        Ending ending;
        std::string_view message;
        std::string detail;
        long boundKiB;  // the child's peak memory stays below this
    };
    const Case cases[] = {
        {"a chunk header that never ends", chunked + "5;", "a", Ending::close, kRead, "read: buffer overflow",
         16 * kMiB},
        {"a chunk extension that never ends", chunked + "5;name=\"", "v", Ending::close, kRead, "read: buffer overflow",
         16 * kMiB},
        {"a trailer section that never ends", chunked + "2\r\n[]\r\n0\r\n", "X-A: b\r\n", Ending::close, kRead,
         "read: buffer overflow", 16 * kMiB},
        {"an endless body ended by close", "HTTP/1.1 200 OK\r\n\r\n", "[1,", Ending::close, kRead, tooLarge,
         kBodyBoundKiB},
        {"an endless chunked body", chunked, "4\r\n[1,2\r\n", Ending::close, kRead, tooLarge, kBodyBoundKiB},
        // Refused with the head, before any body byte: the server sends none and waits.
        {"a declared length over the cap",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(build::kMaxReplyBytes + 1) + "\r\n\r\n", "",
         Ending::hold, kRead, tooLarge, 16 * kMiB},
        {"endless interim replies", "", "HTTP/1.1 100 Continue\r\n\r\n", Ending::close, kSend,
         "too many interim replies", 16 * kMiB},
        {"six interim replies", times(6, "HTTP/1.1 102 Processing\r\n\r\n") + httpResponse(200, "[]"), "",
         Ending::close, kSend, "too many interim replies", 16 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.response, {.ending = c.ending, .endless = c.endless});
        // Started by a small parent: the peak is the run's own, whatever this process holds.
        const RunResult result =
            runVeycall({"-p", std::to_string(server.port()), "list"}, {.timeLimit = 30, .peakFromSmallParent = true});
        EXPECT_EQ(result.out, std::string(c.message) + "POST http://127.0.0.1:" + std::to_string(server.port()) +
                                  "/veyipkSvr/list: " + c.detail + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 4);
        EXPECT_LT(result.seconds, 20);
        if (!underSanitizers()) {
            EXPECT_LT(result.peakKiB, c.boundKiB);
        }
        // Again with --json: one document, status 4, no body; the bodies of 64 MB stay out of it
        // under the sanitizers, where they take long.
        if (c.boundKiB > 16 * kMiB && underSanitizers()) continue;
        const long long before = unixNow();
        const RunResult json = runVeycall({"--json", "-p", std::to_string(server.port()), "list"}, {.timeLimit = 30});
        const nlohmann::json document = expectDocument(json, before, unixNow());
        EXPECT_EQ(json.status, 4);
        EXPECT_TRUE(document["body"].is_null());
        EXPECT_EQ(document["finding"], c.message == kSend ? "no-reply" : "incomplete-reply") << document.dump();
    }
}

// Once standard output has failed, nothing more is indented: a 1 MB reply of "[", whose indented
// form grows with the square of its depth, ends the run at once.
TEST(FaultTable, FailedOutputEndsTheRun) {
    TestServer server(httpResponse(200, std::string(1024 * 1024, '[')));
    for (StdoutTo target : {StdoutTo::devFull, StdoutTo::closedPipe}) {
        SCOPED_TRACE(target == StdoutTo::devFull ? "/dev/full" : "closed pipe");
        const RunResult result =
            runVeycall({"-p", std::to_string(server.port()), "list"}, {.stdoutTo = target, .timeLimit = 30});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 5);
        EXPECT_LT(result.seconds, 5);
    }
}

// Descriptors or memory that run out become one report line and a status, never an abort: the
// setup of the I/O and the socket (nothing was sent: 2), and a reply that needs more memory than
// there is (2 or 4, by whether the request had gone out).
TEST(FaultTable, SystemLimits) {
    TestServer server(httpResponse(200, std::string(8 * 1024 * 1024, 'x')));
    const std::string target = "POST http://127.0.0.1:" + std::to_string(server.port()) + "/veyipkSvr/list: ";
    struct Case {
        std::string name;
        RunOptions options;
        std::vector<std::string> starts;  // the report begins with one of these
        std::string end;                  // and ends with this
        std::vector<int> statuses;        // one of these
    };
    // Where memory runs out first depends on the build: before the head or after it. The address
    // space leaves the program room to load and start (below about 3 MB it cannot even map the C
    // library, and just above, memory runs out before an exception can be made), and none for the
    // 8 MB reply.
    const Case cases[] = {
        {"ulimit -n 4", {.maxFiles = 4}, {std::string(kSend) + target}, ": Too many open files\n", {2}},
        {"ulimit -n 5", {.maxFiles = 5}, {std::string(kSend) + target + "socket: "}, "Too many open files\n", {2}},
        {"ulimit -v 4000",
         {.addressSpaceKiB = 4000},
         {std::string(kSend) + target, std::string(kRead) + target},
         "out of memory\n",
         {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sanitizers' runtimes need descriptors and address space of their own.
        if (underSanitizers()) continue;
        const RunResult result = runVeycall({"-p", std::to_string(server.port()), "list"}, c.options);
        const bool starts = std::any_of(c.starts.begin(), c.starts.end(),
                                        [&](const std::string& start) { return result.out.starts_with(start); });
        EXPECT_TRUE(starts && result.out.ends_with(c.end)) << result.out;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), result.status), c.statuses.end()) << result.status;
    }
}

// --max-time bounds all the output after it, whoever does not read: a trace on a standard error
// that nobody reads, and a report on a standard output pipe that is full already. The run ends
// near the limit; a report still reaches a reader who reads, and says "timed out".
TEST(FaultTable, TimeLimitBoundsEveryStream) {
    const std::string argument(120000, 'x');
    std::string manyHeaderLines = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    for (int i = 0; i < 10000; ++i) manyHeaderLines += "X-Line-" + std::to_string(i) + ": some value\r\n";
    manyHeaderLines += "\r\n[]";
    struct Case {
        std::string name;
        std::string response;
        std::vector<std::string> args;
        int status;
    };
    // The request is traced once it has gone out, and the reply head after that: either way the
    // request was delivered (4).
    const Case cases[] = {
        {"a 120 KB argument traced", httpResponse(200, "{}"), {"install", argument}, 4},
        {"10,000 reply header lines traced", manyHeaderLines, {"list"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.response);
        std::vector<std::string> args{"-v", "--max-time", "1", "-p", std::to_string(server.port())};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = runVeycall(args, {.stderrUnread = true, .timeLimit = 30});
        EXPECT_EQ(result.status, c.status);
        EXPECT_LT(result.seconds, 4);
        EXPECT_EQ(linesOf(result.out).size(), 1u) << result.out;
        EXPECT_TRUE(result.out.ends_with(": timed out\n")) << result.out;
    }

    // The pipe is full before the run: "Connection refused" cannot be written.
    const RunResult report = runVeycall({"--max-time", "1", "-p", std::to_string(freePort()), "list"},
                                        {.stdoutTo = StdoutTo::fullPipe, .timeLimit = 30});
    EXPECT_EQ(report.status, 2);
    EXPECT_LT(report.seconds, 4);
    EXPECT_EQ(report.err, "");
}

// A stream left in non-blocking mode by whoever started the program is waited for, not given up
// on: the whole reply (and the whole trace) reaches a reader who starts late.
TEST(FaultTable, NonBlockingStreamsAreWaitedFor) {
    const std::string reply = "[\"" + std::string(1024 * 1024, 'x') + "\"]";
    TestServer server(httpResponse(200, reply));
    const std::string port = std::to_string(server.port());
    const RunResult out = runVeycall({"-p", port, "list"}, {.nonBlocking = true, .readAfter = 1, .timeLimit = 30});
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.out == indentStr(reply) + "\n") << out.out.size() << " bytes arrived";
    EXPECT_EQ(out.err, "");

    const std::string argument(120000, 'x');
    TestServer small(httpResponse(200, "{}"));
    const RunResult err = runVeycall({"-v", "-p", std::to_string(small.port()), "install", argument},
                                     {.nonBlocking = true, .readAfter = 1, .timeLimit = 30});
    EXPECT_EQ(err.status, 0);
    EXPECT_NE(err.err.find("\"package\":\"" + argument + "\"}\n< HTTP/1.1 200 Status\n"), std::string::npos)
        << err.err.size() << " bytes of trace arrived";
}

// A reply head that echoes the magic, in capitals: the trace masks it in any letter case.
TEST(FaultTable, TraceMasksTheMagicInAnyCase) {
    TestServer server("HTTP/1.1 200 OK\r\nX-Echo: " + std::string(kEchoMagic) + "\r\nContent-Length: 2\r\n\r\n[]");
    const long long before = unixNow();
    const RunResult result = runVeycall({"-v", "-p", std::to_string(server.port()), "list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("< X-Echo: " + std::string(32, '*') + "\n"), std::string::npos) << result.err;
    std::string upper = result.err;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::tolower(c); });
    expectNoSecrets({.out = result.out, .err = upper}, before, unixNow());
}

// The paths that end before any exchange print neither signing text nor magic either.
TEST(FaultTable, NoSecretsBeforeAnyExchange) {
    const std::vector<std::vector<std::string>> runs = {
        {},
        {"-h"},
        {"--version"},
        {"-p", "0", "list"},
        {"-p"},
        {"-u"},
        {"nosuchword"},
        {"-u", "set_time", "{\"hour\":1.5}"},
        {"-a", "not an address!", "list"},
        {"install"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        const long long before = unixNow();
        const RunResult result = runVeycall(args);
        expectNoSecrets(result, before, unixNow());
        EXPECT_EQ(result.err, "");
    }
}

// `veycall list | head -c 1`: the reader goes away after one byte; the next write fails and the
// status says so (a 2xx reply not printed whole), with no death by signal.
TEST(FaultTable, OutputPipeClosedByTheReader) {
    TestServer server(httpResponse(200, "[\"" + std::string(1024 * 1024, 'x') + "\"]"));
    const std::string command = std::string("bash -c '") + VEYCALL_EXE + " -p " + std::to_string(server.port()) +
                                " list 2>&1 | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}'";
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, shell) != nullptr) printed += buffer;
    ::pclose(shell);
    EXPECT_EQ(printed, "5\n");
}

// The bytes of the JSON string that starts at body[at] (at its opening quote), with its escapes
// undone; only the escapes that JSON defines, \u00XX for XX below 0x80.
std::string jsonStringAt(const std::string& body, std::size_t at) {
    std::string out;
    for (std::size_t i = at + 1; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = body.at(++i);
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                out += static_cast<char>(std::stoi(body.substr(i + 1, 4), nullptr, 16));
                i += 4;
                break;
            default: out += e;  // quote, reverse solidus, solidus
        }
    }
    ADD_FAILURE() << "unterminated string";
    return out;
}

// An argument of the largest size that Linux passes (128 KiB less one byte), and arguments holding
// every byte value from 0x01 to 0xff, reach the service intact, escaped where JSON needs it.
TEST(FaultTable, ExtremeArguments) {
    TestServer server(httpResponse(200, "{}"));
    const std::string port = std::to_string(server.port());

    std::string everyByte;
    for (int c = 1; c <= 0xff; ++c) everyByte += static_cast<char>(c);
    const std::string largest(128 * 1024 - 1, 'a');
    struct Case {
        std::vector<std::string> args;
        std::string member;
        std::string argument;
    };
    const Case cases[] = {
        {{"install", largest}, "package", largest},
        {{"installurl", everyByte}, "package", everyByte},
        {{"-u", "reload_zlog", everyByte}, "file", everyByte},
        {{"-u", "install_local", "\xC3\xA9\xE2\x82\xAC \" \\ \x7f"}, "package", "\xC3\xA9\xE2\x82\xAC \" \\ \x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args{"-p", port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = runVeycall(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string& body = requests[i].body;
        const std::string head = "{\"magic\":\"" + magicOf(body) + "\",\"" + cases[i].member + "\":";
        ASSERT_EQ(body.rfind(head, 0), 0u) << body.substr(0, 80);
        EXPECT_EQ(jsonStringAt(body, head.size()), cases[i].argument);
        EXPECT_TRUE(body.ends_with("\"}"));
        // No raw control character travels: each is escaped.
        EXPECT_TRUE(
            std::none_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    }
    // Where the argument is valid UTF-8, a JSON parser reads it back as it was.
    EXPECT_EQ(nlohmann::json::parse(requests[3].body).at("package"), cases[3].argument);
}

}  // namespace
}  // namespace veycall::test
