// The package-manager commands and the command line, through the built executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "build_config.hpp"
#include "indent.hpp"
#include "package_commands.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

const std::string kReply = R"({"result":0,"packages":[{"name":"a"},{"name":"b"}]})";

// Runs one command against a recording server and checks everything about the exchange that
// does not depend on the command: one POST with the required headers, a fresh magic first in the
// body, the reply printed indented, nothing on standard error, status 0.
RecordedRequest runCommand(std::vector<std::string> args, std::string_view key) {
    TestServer server(httpResponse(200, kReply));
    args.insert(args.begin(), {"-p", std::to_string(server.port())});
    const long long before = unixNow();
    const RunResult result = runVeycall(args);
    const long long after = unixNow();
    EXPECT_EQ(result.out, indentStr(kReply) + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const auto requests = server.requests();
    if (requests.size() != 1) {
        ADD_FAILURE() << "expected one request, got " << requests.size();
        return {};
    }
    const RecordedRequest& request = requests.front();
    EXPECT_EQ(request.headers.at("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.headers.at("content-length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(magicMatches(magicOf(request.body), key, before, after)) << request.body;
    return request;
}

std::string bodyWith(const std::string& magic, const std::string& rest = "") {
    return "{\"magic\":\"" + magic + "\"" + rest + "}";
}

TEST(PackageCommands, EveryRowReachesItsPathWithItsBody) {
    for (const Command& command : kPackageCommands) {
        SCOPED_TRACE(command.word);
        std::vector<std::string> args = {std::string(command.word)};
        if (command.takesArgument) args.push_back("pkg-1");
        const RecordedRequest request = runCommand(args, build::kVeyipkSignKey);
        EXPECT_EQ(request.requestLine, "POST " + std::string(command.path) + " HTTP/1.1");
        const std::string magic = magicOf(request.body);
        EXPECT_EQ(request.body, bodyWith(magic, command.takesArgument ? R"(,"package":"pkg-1")" : ""));
    }
}

TEST(PackageCommands, PathsThatDifferFromTheirWords) {
    struct Case {
        std::vector<std::string> args;
        std::string requestLine;
    };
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
    const RecordedRequest request = runCommand({"list", "-h"}, build::kVeyipkSignKey);
    EXPECT_EQ(request.requestLine, "POST /veyipkSvr/list HTTP/1.1");
    const RecordedRequest install = runCommand({"install", "-p"}, build::kVeyipkSignKey);
    EXPECT_EQ(install.body, bodyWith(magicOf(install.body), R"(,"package":"-p")"));
}

TEST(CommandLine, OutcomesThatSendNothing) {
    const std::string help = helpText();
    const std::string formatError = "argument format error, use help to get usage\n";
    struct Case {
        std::vector<std::string> args;  // "-p PORT" of the recording server is put in front of them
        std::string out;
        int status;
    };
    const Case cases[] = {
        {{"-h"}, help, 0},
        {{"--help"}, help, 0},
        {{"-help", "list"}, help, 0},
        {{"-h", "-p", "0"}, help, 0},
        {{"--version"}, "veycall " + std::string(build::kVersion) + "\n", 0},
        {{}, help, 1},
        {{"-u"}, help, 1},
        {{"-u", "list"}, help, 1},
        {{"LIST"}, help, 1},
        {{"lis"}, help, 1},
        {{""}, help, 1},
        {{"-x"}, help, 1},
        {{"install"}, formatError, 1},
        {{"-a"}, formatError, 1},
        {{"-p"}, formatError, 1},
        {{"-p", "0", "list"}, "port error\n", 1},
        {{"-p", "65536", "list"}, "port error\n", 1},
        {{"-p", "80x", "list"}, "port error\n", 1},
        {{"-p", "0", "-h"}, "port error\n", 1},
        {{"-p80", "list"}, "port error\n", 1},
        {{"-a", "", "list"}, "create new http request failed, the address is empty\n", 1},
        {{"-a", "a b", "list"},
         "create new http request failed, the address \"a b\" is neither an IP address nor a host name\n",
         1},
        {{"-a", "evil/x@y", "list"},
         "create new http request failed, the address \"evil/x@y\" is neither an IP address nor a host name\n",
         1},
        {{"-a", "h\r\nX: 1", "install", "p"},
         "create new http request failed, the address \"h\\x0d\\x0aX: 1\" is neither an IP address nor a host "
         "name\n",
         1},
        // A zone that would add header lines and a second, signed request: refused whole.
        {{"-a", "::1%\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nPOST /veyipkSvr/uninstall HTTP/1.1\r\nX-A: b",
          "list"},
         "create new http request failed, the address \"::1%\\x0d\\x0aX-Injected: yes\\x0d\\x0aContent-Length: "
         "0\\x0d\\x0a\\x0d\\x0aPOST /veyipkSvr/uninstall HTTP/1.1\\x0d\\x0aX-A: b\" has a zone that is not an "
         "interface name or number\n",
         1},
        {{"-a", "::1%\x1b]0;title\x07", "list"},
         "create new http request failed, the address \"::1%\\x1b]0;title\\x07\" has a zone that is not an interface "
         "name or number\n",
         1},
    };
    TestServer server(httpResponse(200, kReply));
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-p", std::to_string(server.port())};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream trace;
        for (const std::string& arg : args) trace << '[' << arg << ']';
        SCOPED_TRACE(trace.str());
        const RunResult result = runVeycall(args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST(CommandLine, NoArgumentsAtAll) {
    const RunResult result = runVeycall({});
    EXPECT_EQ(result.out, helpText());
    EXPECT_EQ(result.status, 1);
}

// The whole help text, byte for byte.
TEST(CommandLine, HelpTextIsTheGoldenFile) {
    std::ifstream file(std::string(VEYCALL_SOURCE_DIR) + "/tests/golden/help.txt", std::ios::binary);
    ASSERT_TRUE(file) << "no golden file";
    const std::string golden{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 40);
    EXPECT_EQ(helpText(), golden);
}

TEST(CommandLine, HelpTextLayout) {
    const std::string help = helpText();
    ASSERT_EQ(help.back(), '\n');
    const std::vector<std::string> lines = linesOf(help);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "Usage: veycall [OPTION] <cmd> [argument]");
    EXPECT_EQ(lines[3],
              "-p port                 set the port to connect with server, for veyipk is 9999, "
              "for upgrade is 8899");
    EXPECT_EQ(lines[18], "  stop  pkg             stop a package plugin");
    EXPECT_EQ(lines[19], "e.g. ");
    EXPECT_EQ(lines[30], R"(  set_time '{"hour":1,"minute":1}')");
    EXPECT_EQ(lines[31], std::string(23, ' ') + "set the autoupgrade time, hour and minute(optional)");
    EXPECT_EQ(lines[34], "e.g.");
    EXPECT_EQ(lines[37], "veycall -u install_local https://example.com/testa.ipk");
    EXPECT_EQ(lines[39], "veycall -u trigger_timer");
    // Descriptions start in column 25 (options, package-manager commands) or 24 (upgrade commands).
    auto descriptionColumn = [](const std::string& line) {
        const std::size_t gap = line.find("   ");
        return line.find_first_not_of(' ', gap) + 1;
    };
    for (int i : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(descriptionColumn(lines[i]), 25u);
    }
    for (int i : {24, 25, 26, 27, 28, 29, 32, 33}) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(descriptionColumn(lines[i]), 24u);
    }
}

}  // namespace
}  // namespace veycall::test
