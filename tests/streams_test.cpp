// Each line of the program's own leaves in one write, on either stream.
#include <gtest/gtest.h>

#include "support.hpp"

namespace veycall::test {
namespace {

// Each line of the program's own reaches the stream in one write, so that lines of runs that share
// a pipe never mix: on a SOCK_SEQPACKET socket each write arrives as one message.
TEST(Streams, OneWritePerLine) {
    const int down = freePort();
    const RunResult report = runVeycall({"-p", std::to_string(down), "list"}, {.packets = true});
    EXPECT_EQ(report.outWrites, std::vector<std::string>{refusedReport(down)});

    const RunResult message = runVeycall({"-p", "0", "list"}, {.packets = true});
    EXPECT_EQ(message.outWrites, std::vector<std::string>{"port error\n"});

    const RunResult help = runVeycall({"nosuchword"}, {.packets = true});
    EXPECT_EQ(help.outWrites, std::vector<std::string>{helpText()});

    TestServer server(httpResponse(403, "{}"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-p", std::to_string(down), "list"},
          {"-v", "-p", std::to_string(server.port()), "install", "-u", "x", "-a"},
          {"-v", "-p9999", "x"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult traced = runVeycall(args, {.packets = true});
        ASSERT_GE(traced.errWrites.size(), 2u) << traced.err;
        for (const std::string& write : traced.errWrites) {
            EXPECT_EQ(std::count(write.begin(), write.end(), '\n'), 1) << write;
            EXPECT_TRUE(write.ends_with("\n")) << write;
        }
    }
}

}  // namespace
}  // namespace veycall::test
