// The package-manager commands, through the built executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "build_config.hpp"
#include "command_table.hpp"
#include "indent.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

// Sent without line breaks, so the comparison with indentStr(kReply) fails if the program passes
// the reply through unchanged.
const std::string kReply = R"({"result":0,"packages":[{"name":"a"},{"name":"b"}]})";

// Runs one command against a recording server and checks everything about the exchange that
// does not depend on the command: one POST with the required headers, a fresh magic first in the
// body, the reply printed indented, nothing on standard error, status 0.
RecordedRequest runCommand(std::vector<std::string> args, std::string_view key) {
    TestServer server(httpResponse(200, kReply));
    // The port goes in front because options count only before the command word; appended, -p
    // would belong to the command.
    args.insert(args.begin(), {"-p", std::to_string(server.port())});
    // The magic depends on the second it is computed in, which can fall anywhere during the run,
    // so the check accepts the whole span from before to after.
    const long long before = unixNow();
    const RunResult result = runVeycall(args);
    const long long after = unixNow();
    EXPECT_EQ(result.out, indentStr(kReply) + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const auto requests = server.requests();
    // A fatal ASSERT can't be used in a function that returns a value, so this records the failure
    // and returns an empty request; it also keeps front() from being called on an empty list.
    if (requests.size() != 1) {
        ADD_FAILURE() << "expected one request, got " << requests.size();
        return {};
    }
    const RecordedRequest& request = requests.front();
    // at() throws when a header is absent, which fails the test as well.
    EXPECT_EQ(request.headers.at("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.headers.at("content-length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(magicMatches(magicOf(request.body), key, before, after)) << request.body;
    return request;
}

// Builds the exact body expected, order and spacing included. rest brings its own leading comma:
// ,"package":"pkg-1" yields {"magic":"...","package":"pkg-1"}.
std::string bodyWith(const std::string& magic, const std::string& rest = "") {
    return "{\"magic\":\"" + magic + "\"" + rest + "}";
}

TEST(PackageCommands, EveryRowReachesItsPathWithItsBody) {
    for (const Command& command : kPackageCommands) {
        SCOPED_TRACE(command.word);
        std::vector<std::string> args = {std::string(command.word)};
        if (command.takesArgument()) args.push_back("pkg-1");
        const RecordedRequest request = runCommand(args, build::kVeyipkSignKey);
        EXPECT_EQ(request.requestLine, "POST " + std::string(command.path) + " HTTP/1.1");
        const std::string magic = magicOf(request.body);
        EXPECT_EQ(request.body, bodyWith(magic, command.takesArgument() ? R"(,"package":"pkg-1")" : ""));
    }
}

TEST(PackageCommands, PathsThatDifferFromTheirWords) {
    struct Case {
        std::vector<std::string> args;
        std::string requestLine;
    };
    // Written out by hand, so a changed path in kPackageCommands shows up here.
    const Case cases[] = {
        {{"info", "x"}, "POST /veyipkSvr/ipkInfo HTTP/1.1"},
        {{"installurl", "/tmp/x.ipk"}, "POST /veyipkSvr/installUrl HTTP/1.1"},
        {{"blacklistshow"}, "POST /veyipkSvr/blacklistShow HTTP/1.1"},
        {{"blacklistclear"}, "POST /veyipkSvr/blacklistClear HTTP/1.1"},
        {{"install", "kernel"}, "POST /veyipkSvr/install HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(runCommand(c.args, build::kVeyipkSignKey).requestLine, c.requestLine);
    }
}

TEST(PackageCommands, ArgumentIsSentAsOneJsonString) {
    struct Case {
        std::string argument;
        std::string sent;
    };
    // An empty argument is still sent, as an empty string. In the third row the left side holds a
    // real line break and tab, the right side the two-character escapes; UTF-8 bytes and <&> go
    // through unescaped.
    const Case cases[] = {
        {"", R"("")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
        {"caf\xC3\xA9 <&> 100%", "\"caf\xC3\xA9 <&> 100%\""},
        {"https://example.com/a b.ipk?x=1&y=2", R"("https://example.com/a b.ipk?x=1&y=2")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Arguments after the package are ignored.
        const RecordedRequest request = runCommand({"installurl", c.argument, "ignored"}, build::kVeyipkSignKey);
        EXPECT_EQ(request.body, bodyWith(magicOf(request.body), ",\"package\":" + c.sent));
    }
}

TEST(PackageCommands, OptionsAfterTheCommandWordAreNotOptions) {
    // runCommand expects the service's reply on standard output, so it would fail if -h printed
    // the help instead.
    const RecordedRequest request = runCommand({"list", "-h"}, build::kVeyipkSignKey);
    EXPECT_EQ(request.requestLine, "POST /veyipkSvr/list HTTP/1.1");
    // Here -p has no value after it, yet it is sent as the package name and not refused.
    const RecordedRequest install = runCommand({"install", "-p"}, build::kVeyipkSignKey);
    EXPECT_EQ(install.body, bodyWith(magicOf(install.body), R"(,"package":"-p")"));
}

}  // namespace
}  // namespace veycall::test
