// The command line through the built executable: its refusals and what was asked for instead of a
// command, in tables by what is refused, each case with standard output, standard error and the
// status, and nothing sent; and the help text, byte for byte. The program's own words go to
// standard error under --raw and --json, and what was asked for (-h, --version) stays on standard
// output. A case with -v in it says why on standard error; without -v, the same run prints the
// same and its standard error stays empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "build_config.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

class CommandLine : public testing::Test {
protected:
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };

    // Runs each case: standard output, standard error and the status as the case says; with -v in
    // it, the run without -v prints the same, with standard error empty.
    void expectEach(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::ostringstream trace;
            for (const std::string& arg : c.args) trace << '[' << arg << ']';
            SCOPED_TRACE(trace.str());
            const RunResult result = runVeycall(c.args);
            EXPECT_EQ(result.out, c.out);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.status, c.status);
            if (std::find(c.args.begin(), c.args.end(), "-v") == c.args.end()) continue;
            std::vector<std::string> quiet = c.args;
            std::erase(quiet, "-v");
            const RunResult without = runVeycall(quiet);
            EXPECT_EQ(without.out, c.out);
            EXPECT_EQ(without.err, "");
            EXPECT_EQ(without.status, c.status);
        }
    }

    // Nothing reached the recording server.
    void TearDown() override { EXPECT_EQ(server.requests().size(), 0u); }

    TestServer server{httpResponse(200, R"({"result":0})")};
    const std::string p = std::to_string(server.port());
    const std::string help = helpText();
    const std::string version = "veycall " + std::string(build::kVersion) + "\n";
    const std::string formatError = "argument format error, use help to get usage\n";
    const std::string addressRefused = "create new http request failed, the address ";
    const std::string portTakes = "a whole number from 1 to 65535";
    const std::string seconds = "digits with an optional fraction, from 0.001 to 2592000";
};

// What was asked for instead of a command: the help text and the version line, on standard output
// also under --raw.
TEST_F(CommandLine, AskedFor) {
    expectEach({
        {{"-p", p, "-h"}, help, "", 0},
        {{"-p", p, "--help"}, help, "", 0},
        {{"-p", p, "-help", "list"}, help, "", 0},
        {{"-p", p, "-h", "-p", "0"}, help, "", 0},
        {{"-p", p, "--version"}, version, "", 0},
        {{"--raw", "-h"}, help, "", 0},
        {{"--help", "--raw"}, help, "", 0},
        {{"--raw", "--version"}, version, "", 0},
    });
}

// No command word, or one that is not the target's: the help text, status 1; under --raw and --json
// on standard error.
TEST_F(CommandLine, UnknownWords) {
    expectEach({
        {{"-p", p}, help, "", 1},
        {{"-p", p, "-u"}, help, "", 1},
        {{"-p", p, "-u", "list"}, help, "", 1},
        {{"-p", p, "LIST"}, help, "", 1},
        {{"-p", p, "lis"}, help, "", 1},
        {{"-p", p, ""}, help, "", 1},
        {{"-p", p, "-x"}, help, "", 1},
        {{"-u", "-p", p, "list"}, help, "", 1},
        {{"-u", "-p", p, "installurl"}, help, "", 1},
        {{"-u", "-p", p, "GET_TIME"}, help, "", 1},
        {{"-u", "-p", p, "probeServer"}, help, "", 1},
        {{"-v", "LIST"}, help, "* \"LIST\" is not a package-manager command\n", 1},
        {{"-v", "-u", "LIST"}, help, "* \"LIST\" is not an upgrade command\n", 1},
        {{"-v", "-u", "list"}, help, "* \"list\" is a package-manager command; it takes no -u\n", 1},
        {{"-v", "get_time"}, help, "* \"get_time\" is an upgrade command; it needs -u\n", 1},
        {{"-v", "li\x1b[2Jst"}, help, "* \"li\\x1b[2Jst\" is not a package-manager command\n", 1},
        {{"-v"}, help, "* no command word was given\n", 1},
        {{"--raw", "nosuchword"}, "", help, 1},
        {{"--raw"}, "", help, 1},
        {{"--json", "nosuchword"}, "", help, 1},
    });
}

// A word or option without the value it needs, and --json with --raw.
TEST_F(CommandLine, MissingValues) {
    expectEach({
        {{"-p", p, "install"}, formatError, "", 1},
        {{"-p", p, "-a"}, formatError, "", 1},
        {{"-p", p, "-p"}, formatError, "", 1},
        {{"-u", "-p", p, "install"}, formatError, "", 1},
        {{"-u", "-p", p, "install_local"}, formatError, "", 1},
        {{"-u", "-p", p, "set_time"}, formatError, "", 1},
        {{"-u", "-p", p, "reload_zlog"}, formatError, "", 1},
        {{"-p", p, "--max-time"}, formatError, "", 1},
        {{"--raw", "install"}, "", formatError, 1},
        {{"--json", "install"}, "", formatError, 1},
        {{"-v", "--max-time"}, formatError, "* --max-time needs a value: a number of seconds, " + seconds + "\n", 1},
        {{"-u", "-v", "-p"}, formatError, "* -p needs a value: a port, " + portTakes + "\n", 1},
        {{"-v", "-a"}, formatError, "* -a needs a value: an address or host name\n", 1},
        {{"-v", "install"}, formatError, "* install needs an argument: pkg\n", 1},
        {{"-v", "-u", "set_time"}, formatError, "* set_time needs an argument: '{\"hour\":1,\"minute\":1}'\n", 1},
        // --json and --raw do not go together.
        {{"--json", "--raw", "list"}, "", formatError, 1},
        {{"--raw", "--json", "list"}, "", formatError, 1},
    });
}

// A port that is not one.
TEST_F(CommandLine, Ports) {
    expectEach({
        {{"-p", p, "-p", "0", "list"}, "port error\n", "", 1},
        {{"-p", p, "-p", "65536", "list"}, "port error\n", "", 1},
        {{"-p", p, "-p", "80x", "list"}, "port error\n", "", 1},
        {{"-p", p, "-p", "0", "-h"}, "port error\n", "", 1},
        {{"-p", p, "-p80", "list"}, "port error\n", "", 1},
        {{"-p", "0", "--raw", "list"}, "", "port error\n", 1},
        {{"--json", "-p", "0", "list"}, "", "port error\n", 1},
        {{"-p", "0", "--json", "list"}, "", "port error\n", 1},
        {{"-p", "0", "-v", "list"}, "port error\n", "* -p: \"0\" is not a port, " + portTakes + "\n", 1},
        {{"-v", "-port", "8x", "list"},
         "port error\n",
         "* \"-port\" is read as -p, whose value is the next word\n* -p: \"8x\" is not a port, " + portTakes + "\n",
         1},
        {{"-v", "-p", "\x1b[2J\"", "list"},
         "port error\n",
         "* -p: \"\\x1b[2J\\x22\" is not a port, " + portTakes + "\n",
         1},
    });
}

// A time limit that is not one.
TEST_F(CommandLine, TimeLimits) {
    expectEach({
        {{"-p", p, "--max-time", "0", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "0.0009", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "2592000.5", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "-1", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "1e3", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", ".5", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "5.", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "1s", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "", "list"}, "max-time error\n", "", 1},
        {{"-p", p, "--max-time", "ten", "list"}, "max-time error\n", "", 1},
        {{"--max-time", "x", "--raw", "list"}, "", "max-time error\n", 1},
        {{"--max-time", "x", "--json", "list"}, "", "max-time error\n", 1},
        {{"--max-time", "1e3", "-v", "list"},
         "max-time error\n",
         "* --max-time: \"1e3\" is not a number of seconds, " + seconds + "\n",
         1},
    });
}

// An address that is not one: refused before anything is looked up or sent.
TEST_F(CommandLine, Addresses) {
    expectEach({
        {{"-p", p, "-a", "", "list"}, addressRefused + "is empty\n", "", 1},
        {{"-p", p, "-a", "a b", "list"}, addressRefused + "\"a b\" is neither an IP address nor a host name\n", "", 1},
        {{"-p", p, "-a", "evil/x@y", "list"},
         addressRefused + "\"evil/x@y\" is neither an IP address nor a host name\n",
         "",
         1},
        {{"-p", p, "-a", "h\r\nX: 1", "install", "p"},
         addressRefused + "\"h\\x0d\\x0aX: 1\" is neither an IP address nor a host name\n",
         "",
         1},
        // A zone that would add header lines and a second, signed request: refused whole.
        {{"-p", p, "-a",
          "::1%\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nPOST /veyipkSvr/uninstall HTTP/1.1\r\nX-A: b", "list"},
         addressRefused +
             "\"::1%\\x0d\\x0aX-Injected: yes\\x0d\\x0aContent-Length: 0\\x0d\\x0a\\x0d\\x0aPOST "
             "/veyipkSvr/uninstall HTTP/1.1\\x0d\\x0aX-A: b\" has a zone that is not an interface name or number\n",
         "",
         1},
        {{"-p", p, "-a", "::1%\x1b]0;title\x07", "list"},
         addressRefused + "\"::1%\\x1b]0;title\\x07\" has a zone that is not an interface name or number\n",
         "",
         1},
        {{"--raw", "-a", "[::1", "list"}, "", addressRefused + "\"[::1\" is not an IPv6 address in brackets\n", 1},
    });
}

// A set_time argument that is not the object it takes.
TEST_F(CommandLine, SetTimeArguments) {
    expectEach({
        {{"--raw", "-u", "set_time", "{"}, "", "input error\n", 1},
        {{"--json", "-u", "set_time", "{\"hour\":\"3\"}"}, "", "input error\n", 1},
        {{"-v", "-u", "set_time", "{"}, "input error\n", "* set_time: not valid JSON\n", 1},
        {{"-v", "-u", "set_time", "[1]"}, "input error\n", "* set_time: not a JSON object\n", 1},
        {{"-v", "-u", "set_time", R"({"hour":"3"})"},
         "input error\n",
         "* set_time: \"hour\" is not an integer (a text)\n",
         1},
        {{"-v", "-u", "set_time", R"({"minute":1e1})"},
         "input error\n",
         "* set_time: \"minute\" is not an integer (an exponent)\n",
         1},
        {{"-v", "-u", "set_time", R"({"hour":99999999999999999999})"},
         "input error\n",
         "* set_time: \"hour\" is not an integer (out of range)\n",
         1},
        {{"-v", "-u", "set_time", "{} x"}, "input error\n", "* set_time: text after the object\n", 1},
    });
}

TEST_F(CommandLine, NoArgumentsAtAll) {
    const RunResult result = runVeycall({});
    EXPECT_EQ(result.out, helpText());
    EXPECT_EQ(result.status, 1);
}

// The whole help text, byte for byte.
TEST_F(CommandLine, HelpTextIsTheGoldenFile) {
    std::ifstream file(std::string(VEYCALL_SOURCE_DIR) + "/tests/golden/help.txt", std::ios::binary);
    ASSERT_TRUE(file) << "no golden file";
    const std::string golden{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 40);
    EXPECT_EQ(helpText(), golden);
}

TEST_F(CommandLine, HelpTextLayout) {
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
