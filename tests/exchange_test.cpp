// What the executable does with each kind of reply, and with no reply.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "exchange.hpp"
#include "indent.hpp"
#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// Runs the executable's `list` once against a server that answers with the given bytes. The result
// is complete when this returns, so the server can go out of scope here.
RunResult listAgainst(const std::string& response) {
    TestServer server(response);
    RunResult result = runVeycall({"-p", std::to_string(server.port()), "list"});
    // Exactly one request: a retry, or a redirect followed back to this server, would show up
    // here. EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(server.requests().size(), 1u);
    return result;
}

TEST(Exchange, RepliesThatArePrinted) {
    // The percent signs would come out changed if the reply were ever used as a format string.
    const std::string json = R"({"result":1,"msg":"no such package: 100%s %d"})";
    struct Case {
        std::string name;
        std::string response;
        std::string out;
        int status;
    };
    // Expected texts built with indentStr compare the executable with the in-process function; the
    // literal ones pin the layout itself, four spaces a level. An empty body prints nothing, not
    // even the final newline. The two chunks, "[1,2" and "]", must be joined before they are
    // printed. In the last case the lengths 5 and 10 are needed because the text starts with a
    // NUL, where a plain C string would end.
    const Case cases[] = {
        {"200", httpResponse(200, json), indentStr(json) + "\n", 0},
        {"204-like empty 200", httpResponse(200, ""), "", 0},
        {"500 with a body is printed, then fails", httpResponse(500, json), indentStr(json) + "\n", 3},
        {"404 empty", httpResponse(404, ""), "", 3},
        {"403", httpResponse(403, json), indentStr(json) + "\n", 3},
        {"409", httpResponse(409, json), indentStr(json) + "\n", 3},
        {"redirect is not followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 5\r\n\r\nmoved", "moved\n", 3},
        {"body until the server closes", "HTTP/1.1 200 OK\r\n\r\n" + json, indentStr(json) + "\n", 0},
        {"HTTP/1.0 body until close", "HTTP/1.0 200 OK\r\n\r\n[1,2]", "[\n    1,\n    2\n]\n", 0},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n[1,2\r\n1\r\n]\r\n0\r\n\r\n",
         "[\n    1,\n    2\n]\n", 0},
        {"interim 100 before the reply", "HTTP/1.1 100 Continue\r\n\r\n" + httpResponse(200, "[]"), "[\n    \n]\n", 0},
        {"five interim replies, the most that are taken",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" +
             httpResponse(200, "[]"),
         "[\n    \n]\n", 0},
        {"101 is a final reply", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", "", 3},
        {"bytes outside JSON", httpResponse(200, std::string("\x00\xff}{,", 5)),
         std::string("\x00\xff\n}\n{\n,\n\n", 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = listAgainst(c.response);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
    }
}

// After the request went out whole, a reply that is not complete is status 4: the command may have
// been carried out. A complete head outside 2xx is the service's answer, 3, whatever its body does.
TEST(Exchange, FailuresAreOneLineReports) {
    struct Case {
        std::string name;
        std::string response;
        std::string out;  // after "POST http://127.0.0.1:PORT/veyipkSvr/list: "
        // Which prefix applies turns on the reply's head: until it has been read whole the report
        // says "send", even though the request has gone out; after that it says "read".
        std::string prefix;
        int status = 4;
    };
    // The lengths promise more than arrives: 100 bytes declared against the 5 of {"a":, and a
    // chunk of hexadecimal 10, which is 16 bytes, against 3.
    const Case cases[] = {
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", "read: partial message",
         "read http response failed, "},
        {"chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
         "read: partial message", "read http response failed, "},
        {"closed without a reply", "", "read: end of stream", "send http request failed, "},
        {"header cut short", "HTTP/1.1 200 OK\r\nContent-Le", "read: partial message", "send http request failed, "},
        {"not HTTP", "SSH-2.0-whatever\r\n\r\n", "read: bad version", "send http request failed, "},
        {"404 whose body is cut short", "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n{\"a\":",
         "read: partial message", "read http response failed, ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built here and not through listAgainst, because the expected report contains the port.
        TestServer server(c.response);
        const RunResult result = runVeycall({"-p", std::to_string(server.port()), "list"});
        // The whole output is compared, so this also shows that the part of a body that did arrive
        // is not printed.
        EXPECT_EQ(result.out, c.prefix + "POST http://127.0.0.1:" + std::to_string(server.port()) +
                                  "/veyipkSvr/list: " + c.out + "\n");
        // Failure reports go to standard output; without -v, standard error stays empty.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
    }
}

// veycall asks for no transfer coding, so a reply in any other than chunked alone (or none) is not
// taken for the reply: it ends as an incomplete reply (status 4 after a 2xx), and -v names the
// coding. chunked alone is read, in any letter case and with blanks around it.
TEST(Exchange, TransferCodingsOtherThanChunkedAreNotRead) {
    const std::string body = "2\r\n{}\r\n0\r\n\r\n";
    struct Case {
        std::string fields;  // the Transfer-Encoding fields, each ending in CRLF
        std::string coding;  // as -v names it; empty when the reply is read
    };
    const Case cases[] = {
        {"Transfer-Encoding: chunked\r\n", ""},
        {"Transfer-Encoding: CHUNKED \r\n", ""},
        {"Transfer-Encoding: chunked,\r\n", "chunked,"},
        {"Transfer-Encoding: gzip, chunked\r\n", "gzip, chunked"},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "gzip, chunked"},
        {"Transfer-Encoding: chunked, gzip\r\n", "chunked, gzip"},
        {"Transfer-Encoding: identity\r\n", "identity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TestServer server("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n" + body);
        const RunResult result = runVeycall({"-v", "-p", std::to_string(server.port()), "list"});
        if (c.coding.empty()) {
            EXPECT_EQ(result.out, "{\n    \n}\n");
            EXPECT_EQ(result.status, 0);
            continue;
        }
        EXPECT_EQ(result.out, "read http response failed, POST http://127.0.0.1:" + std::to_string(server.port()) +
                                  "/veyipkSvr/list: read: a transfer coding other than chunked\n");
        EXPECT_EQ(result.status, 4);
        EXPECT_NE(
            result.err.find("\n* the reply's transfer coding is \"" + c.coding + "\": only chunked alone is read\n"),
            std::string::npos)
            << result.err;
        const RunResult json = runVeycall({"--json", "-p", std::to_string(server.port()), "list"});
        EXPECT_NE(json.out.find("\"finding\":\"incomplete-reply\""), std::string::npos) << json.out;
        EXPECT_EQ(json.status, 4);
    }
}

TEST(Exchange, Ipv6Loopback) {
    TestServer server(httpResponse(200, "{}"), {.ipv6 = true});
    if (!server.listening()) GTEST_SKIP() << "::1 cannot be bound on this machine";
    const RunResult result = runVeycall({"-a", "::1", "-p", std::to_string(server.port()), "list"});
    // An empty object still gets an indented blank line between its braces.
    EXPECT_EQ(result.out, "{\n    \n}\n");
    EXPECT_EQ(result.status, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The brackets keep the colons of the address apart from the one before the port. The received
    // header names are looked up in lower case.
    EXPECT_EQ(requests[0].headers.at("host"), "[::1]:" + std::to_string(server.port()));
}

TEST(Exchange, HostNameIsResolved) {
    TestServer server(httpResponse(200, "ok"));
    const RunResult result = runVeycall({"-a", "localhost", "-p", std::to_string(server.port()), "list"});
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    // Host carries the name as it was typed, not the address it resolved to.
    EXPECT_EQ(server.requests()[0].headers.at("host"), "localhost:" + std::to_string(server.port()));
}

TEST(Exchange, RequestBytesAreExactlyTheseHeaders) {
    TestServer server(httpResponse(200, ""));
    runVeycall({"-p", std::to_string(server.port()), "install", "plugin-qos"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /veyipkSvr/install HTTP/1.1");
    const std::string port = std::to_string(server.port());
    const std::string length = std::to_string(requests[0].body.size());
    // Comparing the whole list fixes the order, the spelling and the absence of any further
    // header. The length is taken from the body that arrived, so this checks that the two agree.
    EXPECT_EQ(requests[0].headerLines,
              (std::vector<std::string>{"Host: 127.0.0.1:" + port, "Content-Type: application/json; charset=UTF-8",
                                        "Content-Length: " + length}));
}

// Larger than the HTTP layer's default body limit, and with an indented form far larger than the reply.
TEST(Exchange, LargeAndDeepReplies) {
    // One long string: indenting adds only a few bytes, so this case is about the size of the
    // reply.
    const std::string big = "[\"" + std::string(12 * 1024 * 1024, 'x') + "\"]";
    RunResult result = listAgainst(httpResponse(200, big));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, indentStr(big) + "\n");

    // Each level adds four spaces to a line on the way in and on the way out, so these 4,000 bytes
    // become about 16 million.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    result = listAgainst(httpResponse(200, deep));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, indentStr(deep) + "\n");
}

TEST(Exchange, FailedWriteOfStandardOutput) {
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TestServer server(httpResponse(200, "[1]"));
    // Two ways to fail: /dev/full refuses each write with an error, while a pipe without a reader
    // also raises SIGPIPE, which by default kills the writer.
    for (StdoutTo target : {StdoutTo::devFull, StdoutTo::closedPipe}) {
        SCOPED_TRACE(target == StdoutTo::devFull ? "/dev/full" : "closed pipe");
        // A 2xx reply not printed whole is status 5, not death by a signal, and nothing on standard error.
        const RunResult result = runVeycall({"-p", std::to_string(server.port()), "list"}, {.stdoutTo = target});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 5);
        // These two runs involve no service reply, so output that cannot be written is status 1
        // here, not 5.
        EXPECT_EQ(runVeycall({"-h"}, {.stdoutTo = target}).status, 1);
        EXPECT_EQ(runVeycall({"--version"}, {.stdoutTo = target}).status, 1);
    }
    // A status is never lowered by the report that cannot be written: delivered, then cut, stays 4.
    TestServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
    EXPECT_EQ(runVeycall({"-p", std::to_string(cut.port()), "list"}, {.stdoutTo = StdoutTo::closedPipe}).status, 4);
    // Nor is 1, for a command line that was not taken.
    EXPECT_EQ(runVeycall({"-p", "0", "list"}, {.stdoutTo = StdoutTo::devFull}).status, 1);
}

}  // namespace
}  // namespace veycall::test

namespace veycall::test {
namespace {

TEST(BracketedIpv6, WorksLikeTheBareLiteral) {
    TestServer server(httpResponse(200, "[]"), {.ipv6 = true});
    if (!server.listening()) GTEST_SKIP() << "::1 cannot be bound on this machine";
    const std::string port = std::to_string(server.port());
    // The loopback bare, in brackets, with a zone by name and by index, and written out in full.
    // The order matters: the Host checks below go by index.
    for (const char* address : {"::1", "[::1]", "[::1%lo]", "::1%1", "[0:0:0:0:0:0:0:1]"}) {
        SCOPED_TRACE(address);
        const RunResult result = runVeycall({"-a", address, "-p", port, "list"});
        EXPECT_EQ(result.out, "[\n    \n]\n");
        EXPECT_EQ(result.status, 0);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    // The first four share one Host: brackets are not doubled and the zone is left out.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(requests[i].headers.at("host"), "[::1]:" + port);
    // The address is not shortened to ::1; it keeps the spelling it was given.
    EXPECT_EQ(requests[4].headers.at("host"), "[0:0:0:0:0:0:0:1]:" + port);
    // Anything else in brackets is refused before sending.
    for (const char* address : {"[localhost]", "[127.0.0.1]", "[::1]:", "[::1"}) {
        SCOPED_TRACE(address);
        const RunResult result = runVeycall({"-a", address, "-p", port, "list"});
        EXPECT_TRUE(result.out.starts_with("create new http request failed, the address \"")) << result.out;
        EXPECT_EQ(result.status, 1);
    }
    // Still the five from above, so none of the refused addresses led to a request.
    EXPECT_EQ(server.requests().size(), 5u);
}

// A listener whose accept queue is full drops further connection attempts, so a connect hangs
// until the client gives up. The limit is shortened here; the executable uses 30 seconds.
TEST(Exchange, ConnectAttemptGivesUp) {
    // Nothing ever accepts on this socket, so connections that complete stay in its queue.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // The port was bound as 0, so the system chose one; this reads it back into `address`, which
    // the fillers and the request then use.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, since a connect that finds the queue full would otherwise hang the test
        // itself. The results are ignored: some of these attempts are meant to stay pending.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept open until the request has ended, so that the queue stays full for it.
        fillers.push_back(filler);
    }
    const ServiceAddress where{"127.0.0.1", ntohs(address.sin_port)};
    // With no overall deadline, the one-second connect limit is the only one that can end the
    // attempt.
    const ExchangeLimits limits{Deadline::none(), std::chrono::seconds(1)};
    const Reply reply = request(where, "/veyipkSvr/list", "{}", limits);
    EXPECT_FALSE(reply.ok());
    // The text after "connect: " differs from the "timed out" that --max-time reports, so it shows
    // which limit ended the attempt.
    EXPECT_EQ(reply.failure, "send http request failed, POST http://127.0.0.1:" + std::to_string(where.port) +
                                 "/veyipkSvr/list: connect: The socket was closed due to a timeout");
    for (int filler : fillers) ::close(filler);
    ::close(listener);
}

}  // namespace
}  // namespace veycall::test
