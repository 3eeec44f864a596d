// The exit statuses: the decision as a table, in-process, and the runs that show where a status
// comes from: the last note of -v on what a status means, and a request held up before sending.
#include <gtest/gtest.h>

#include <fstream>

#include "exit_status.hpp"
#include "judge.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// How far the exchange got, the HTTP status once a final head came, and whether the reply was
// printed whole, against the status that the run ends with: the row of the answer's finding.
TEST(ExitStatus, DecisionTable) {
    struct Case {
        Progress reached;
        unsigned httpStatus;
        bool printedWhole;
        int status;
    };
    const Case cases[] = {
        {Progress::notTaken, 0, true, kNotTaken},        {Progress::started, 0, true, kNotDelivered},
        {Progress::connected, 0, true, kNotDelivered},   {Progress::delivered, 0, true, kNoCompleteReply},
        {Progress::headed, 200, true, kNoCompleteReply}, {Progress::headed, 200, false, kNoCompleteReply},
        {Progress::headed, 403, true, kRefused},         {Progress::headed, 101, true, kRefused},
        {Progress::complete, 200, true, kDone},          {Progress::complete, 299, true, kDone},
        {Progress::complete, 204, false, kNotPrinted},   {Progress::complete, 300, true, kRefused},
        {Progress::complete, 404, false, kRefused},      {Progress::complete, 500, true, kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.reached)) + " " + std::to_string(c.httpStatus) +
                     (c.printedWhole ? " printed" : " not printed"));
        Reply reply;
        reply.progress = c.reached;
        reply.status = c.httpStatus;
        const Finding finding = findingOf(reply, Finding::refusedEither, Purpose::command);
        EXPECT_EQ(exitStatusOf(finding, c.printedWhole), c.status);
    }
    // The last note of -v speaks of the statuses from 2 to 5 alone.
    EXPECT_EQ(statusMeaning(kDone), "");
    EXPECT_EQ(statusMeaning(kNotTaken), "");
    for (int status = 2; status <= 5; ++status) EXPECT_TRUE(statusMeaning(status).starts_with("status ")) << status;
}

// With -v, the last note says what a status from 2 to 5 means.
TEST(ExitStatus, LastNoteSaysWhatTheStatusMeans) {
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TestServer refusing(httpResponse(500, "{}"));
    TestServer cut("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{");
    TestServer fine(httpResponse(200, "{}"));
    struct Case {
        int port;
        StdoutTo stdoutTo;
        int status;
        std::string note;
    };
    const Case cases[] = {
        {freePort(), StdoutTo::captured, 2,
         "status 2: the request did not go out whole and no reply came: the service cannot have acted on it, so it "
         "is safe to try again"},
        {refusing.port(), StdoutTo::captured, 3, "status 3: the service answered with a status outside 2xx"},
        {cut.port(), StdoutTo::captured, 4,
         "status 4: the request went out, or the service began to answer, but no complete reply came: the command "
         "may have been carried out; look before trying again"},
        {fine.port(), StdoutTo::devFull, 5,
         "status 5: the service answered 2xx, but its reply could not be printed whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const RunResult result = runVeycall({"-v", "-p", std::to_string(c.port), "list"}, {.stdoutTo = c.stdoutTo});
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.ends_with("\n* " + c.note + "\n")) << result.err;
    }
    const RunResult done = runVeycall({"-v", "-p", std::to_string(fine.port()), "list"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err.find("* status"), std::string::npos) << done.err;
}

// The first note blocks on a full standard error past the limit: the request is never written,
// and the status says nothing was delivered.
TEST(ExitStatus, HeldUpBeforeSendingIsNotDelivered) {
    TestServer server(httpResponse(200, "{}"));
    const RunResult result = runVeycall({"--max-time", "0.5", "-v", "-p", std::to_string(server.port()), "list"},
                                        {.stderrFull = true, .timeLimit = 30});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.ends_with(": timed out\n")) << result.out;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_LT(result.seconds, 1.5);
}

}  // namespace
}  // namespace veycall::test
