// --raw: standard output carries the service's body as delivered and nothing else; the program's
// own lines go to standard error, and what was asked for (-h, --version) stays on standard output.
#include <gtest/gtest.h>

#include "support.hpp"

namespace veycall::test {
namespace {

// The body as the service sent it, chunks joined, nothing added: commas inside strings stay put
// and a trailing line break is the reply's own.
TEST(Raw, PrintsTheBodyAsDelivered) {
    const std::string body = "{\"list\":\"a,b\",\"n\":[1,2]}\n";
    struct Case {
        std::string name;
        std::string response;
        int status;
    };
    const Case cases[] = {
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "6\r\n{\"list\r\n13\r\n\":\"a,b\",\"n\":[1,2]}\n\r\n0\r\n\r\n",
         0},
        {"with a length", httpResponse(200, body), 0},
        {"not 2xx: printed, status 3", httpResponse(500, body), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.response);
        const RunResult result = runVeycall(withPort(server, {"--raw", "list"}));
        EXPECT_EQ(result.out, body);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
    }
    TestServer empty(httpResponse(200, ""));
    EXPECT_EQ(runVeycall(withPort(empty, {"--raw", "list"})).out, "");
}

// Under --raw, standard output carries the service's body and nothing else: every report and
// message goes to standard error as it is, even without -v, and the status is unchanged.
TEST(Raw, StandardOutputCarriesTheBodyAlone) {
    const int down = freePort();
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"--raw", "-p", std::to_string(down), "list"}, refusedReport(down), 2},
        {{"--raw", "nosuchword"}, helpText(), 1},
        {{"--raw"}, helpText(), 1},
        {{"-p", "0", "--raw", "list"}, "port error\n", 1},
        {{"--max-time", "x", "--raw", "list"}, "max-time error\n", 1},
        {{"--raw", "install"}, "argument format error, use help to get usage\n", 1},
        {{"--raw", "-u", "set_time", "{"}, "input error\n", 1},
        {{"--raw", "-a", "[::1", "list"},
         "create new http request failed, the address \"[::1\" is not an IPv6 address in brackets\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult result = runVeycall(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
    // What was asked for stays on standard output.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--raw", "-h"}, {"--help", "--raw"}}) {
        const RunResult help = runVeycall(args);
        EXPECT_EQ(help.out, helpText());
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
    const RunResult version = runVeycall({"--raw", "--version"});
    EXPECT_TRUE(version.out.starts_with("veycall ")) << version.out;
    EXPECT_EQ(version.err, "");
    // --doctor ignores --raw: its findings are its output.
    const RunResult doctor = runVeycall({"--raw", "--doctor", "-p", std::to_string(down)});
    EXPECT_TRUE(doctor.out.starts_with("veyipk 127.0.0.1:")) << doctor.out;
    EXPECT_EQ(doctor.err, "");
    EXPECT_EQ(doctor.status, 2);
}

}  // namespace
}  // namespace veycall::test
