#include "cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veycall {
namespace {

struct Case {
    std::vector<std::string_view> args;  // without the program path
    OptionsEnd end;
    std::string addr = "127.0.0.1";
    int port = 9999;
    Target target = Target::veyipk;
    std::vector<std::string_view> rest = {};  // from the command word on
};

std::string describe(const std::vector<std::string_view>& args) {
    std::string text;
    for (std::string_view arg : args) text.append("[").append(arg).append("]");
    return text;
}

TEST(HandleOptions, Table) {
    const Case cases[] = {
        {{"list"}, OptionsEnd::command, "127.0.0.1", 9999, Target::veyipk, {"list"}},
        {{"-a", "10.0.0.5", "-p", "80", "list"}, OptionsEnd::command, "10.0.0.5", 80, Target::veyipk, {"list"}},
        {{"-port", "80", "list"}, OptionsEnd::command, "127.0.0.1", 80, Target::veyipk, {"list"}},
        {{"-p", "+80", "list"}, OptionsEnd::command, "127.0.0.1", 80, Target::veyipk, {"list"}},
        {{"-p", "0080", "list"}, OptionsEnd::command, "127.0.0.1", 80, Target::veyipk, {"list"}},
        {{"-p", "65535", "list"}, OptionsEnd::command, "127.0.0.1", 65535, Target::veyipk, {"list"}},
        {{"-p", "1", "list"}, OptionsEnd::command, "127.0.0.1", 1, Target::veyipk, {"list"}},
        {{"-p", "0", "list"}, OptionsEnd::badPort},
        {{"-p", "65536", "list"}, OptionsEnd::badPort},
        {{"-p", "80x", "list"}, OptionsEnd::badPort},
        {{"-p", "-80", "list"}, OptionsEnd::badPort},
        {{"-p", "+-80", "list"}, OptionsEnd::badPort},
        {{"-p", "+", "list"}, OptionsEnd::badPort},
        {{"-p", "", "list"}, OptionsEnd::badPort},
        {{"-p", " 80", "list"}, OptionsEnd::badPort},
        {{"-p", "4294967376", "list"}, OptionsEnd::badPort},  // 80 modulo 2^32
        {{"-p80", "list"}, OptionsEnd::badPort},
        {{"-p"}, OptionsEnd::missingValue},
        {{"-a"}, OptionsEnd::missingValue},
        {{"-u", "-a"}, OptionsEnd::missingValue},
        {{"-a", "-u", "list"}, OptionsEnd::command, "-u", 9999, Target::veyipk, {"list"}},
        {{"-u"}, OptionsEnd::command, "127.0.0.1", 8899, Target::upgrade, {}},
        {{"-u", "install", "kernel"}, OptionsEnd::command, "127.0.0.1", 8899, Target::upgrade, {"install", "kernel"}},
        {{"-p", "80", "-u", "install", "kernel"}, OptionsEnd::command, "127.0.0.1", 80, Target::upgrade, {"install", "kernel"}},
        {{"-u", "-p", "80", "x"}, OptionsEnd::command, "127.0.0.1", 80, Target::upgrade, {"x"}},
        {{"-uxyz", "x"}, OptionsEnd::command, "127.0.0.1", 8899, Target::upgrade, {"x"}},
        {{"-p", "81", "-p", "82", "-a", "h1", "-a", "h2", "x"}, OptionsEnd::command, "h2", 82, Target::veyipk, {"x"}},
        {{"-h", "list"}, OptionsEnd::help},
        {{"-help"}, OptionsEnd::help},
        {{"--help"}, OptionsEnd::help},
        {{"--version"}, OptionsEnd::version},
        {{"-p", "0", "-h"}, OptionsEnd::badPort},
        {{"-h", "-p", "0"}, OptionsEnd::help},
        // Options after the command word belong to the command.
        {{"list", "-h"}, OptionsEnd::command, "127.0.0.1", 9999, Target::veyipk, {"list", "-h"}},
        {{"install", "-p", "80"}, OptionsEnd::command, "127.0.0.1", 9999, Target::veyipk, {"install", "-p", "80"}},
        {{""}, OptionsEnd::command, "127.0.0.1", 9999, Target::veyipk, {""}},
        {{"-x", "list"}, OptionsEnd::command, "127.0.0.1", 9999, Target::veyipk, {"-x", "list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        std::vector<std::string_view> args = {"veycall"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Settings parsed;
        const ParsedOptions result = handleOptions(args, parsed);
        ASSERT_EQ(result.end, c.end);
        if (c.end != OptionsEnd::command) continue;
        EXPECT_EQ(parsed.serverAddr, c.addr);
        EXPECT_EQ(parsed.serverPort, c.port);
        EXPECT_EQ(parsed.target, c.target);
        // The returned list holds one entry before the command word.
        ASSERT_EQ(result.rest.size(), c.rest.size() + 1);
        for (std::size_t i = 0; i < c.rest.size(); ++i) EXPECT_EQ(result.rest[i + 1], c.rest[i]);
    }
}

TEST(CheckMustArg, NeedAgainstHave) {
    EXPECT_TRUE(checkMustArg(3, 3));
    EXPECT_TRUE(checkMustArg(3, 4));
    EXPECT_FALSE(checkMustArg(3, 2));
}

}  // namespace
}  // namespace veycall
