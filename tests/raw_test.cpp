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
// message goes to standard error as it is, even without -v, and the status is unchanged (the
// command line's refusals under --raw are in command_line_test).
TEST(Raw, StandardOutputCarriesTheBodyAlone) {
    const int down = freePort();
    const RunResult refused = runVeycall({"--raw", "-p", std::to_string(down), "list"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, refusedReport(down));
    EXPECT_EQ(refused.status, 2);
    // --doctor ignores --raw: its findings are its output.
    const RunResult doctor = runVeycall({"--raw", "--doctor", "-p", std::to_string(down)});
    EXPECT_TRUE(doctor.out.starts_with("veyipk 127.0.0.1:")) << doctor.out;
    EXPECT_EQ(doctor.err, "");
    EXPECT_EQ(doctor.status, 2);
}

}  // namespace
}  // namespace veycall::test
