// What a command line is dispatched to, in-process: the help or version text, a message with
// status 1, a command of the target in force with its argument, or the set-up check.
#include "cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"

namespace veycall {
namespace {

// Three different refusals share this text: an option left without its value (-a), a command left
// without its argument (install), and --json together with --raw. The message alone can't tell
// them apart, so the notes checked in the second test do.
constexpr std::string_view kFormatError = "argument format error, use help to get usage";

TEST(Dispatch, Table) {
    using What = Dispatch::What;
    struct Case {
        std::vector<std::string_view> args;  // without the program path
        What what;
        int status;
        std::string_view message = {};
        std::string_view path = {};  // of the command found
        std::string_view argument = {};
        // True in the rows where --doctor comes with neither -u nor -p. An address alone keeps it
        // true, as "-a ::1 --doctor" shows, while "-p 80 --doctor" expects false.
        bool bothServices = false;
    };
    // The status tells help that was asked for (-h, 0) from help given for want of a usable
    // command (1). Once a command word is found, what follows belongs to it: "install -u" yields
    // the argument "-u" and keeps the /veyipkSvr path, and the "extra" after list is dropped.
    const Case cases[] = {
        {{}, What::help, 1},
        {{"-u"}, What::help, 1},
        {{"nosuchword"}, What::help, 1},
        {{"-u", "list"}, What::help, 1},
        {{"-h", "list"}, What::help, 0},
        {{"--version"}, What::version, 0},
        {{"-p", "0", "list"}, What::message, 1, "port error"},
        {{"--max-time", "1e3", "list"}, What::message, 1, "max-time error"},
        {{"-a"}, What::message, 1, kFormatError},
        {{"install"}, What::message, 1, kFormatError},
        {{"-u", "set_time"}, What::message, 1, kFormatError},
        {{"--json", "--raw", "list"}, What::message, 1, kFormatError},
        {{"--raw", "-p", "80", "--json", "list"}, What::message, 1, kFormatError},
        {{"list"}, What::command, 0, {}, "/veyipkSvr/list"},
        {{"--json", "list"}, What::command, 0, {}, "/veyipkSvr/list"},
        {{"-u", "--json", "get_time"}, What::command, 0, {}, "/upgSvr/getTime"},
        {{"list", "extra"}, What::command, 0, {}, "/veyipkSvr/list"},
        {{"install", "plugin-qos", "x"}, What::command, 0, {}, "/veyipkSvr/install", "plugin-qos"},
        {{"install", "-u"}, What::command, 0, {}, "/veyipkSvr/install", "-u"},
        {{"-u", "install", "kernel"}, What::command, 0, {}, "/upgSvr/install", "kernel"},
        {{"-u", "set_time", "{"}, What::command, 0, {}, "/upgSvr/setTime", "{"},
        {{"--doctor"}, What::doctor, 0, {}, {}, {}, true},
        {{"--doctor", "--json", "list"}, What::doctor, 0, {}, {}, {}, true},
        {{"--raw", "--json", "--doctor"}, What::doctor, 0, {}, {}, {}, true},
        {{"-a", "::1", "--doctor"}, What::doctor, 0, {}, {}, {}, true},
        {{"--doctor", "-u"}, What::doctor, 0},
        {{"-p", "80", "--doctor"}, What::doctor, 0},
    };
    for (const Case& c : cases) {
        // The rows leave out the program path, so it is put back here: {"list"} is dispatched as
        // {"veycall", "list"}.
        std::vector<std::string_view> args{"veycall"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        // Made anew for each row, so that no option of one row can affect the next.
        Settings settings;
        const Dispatch what = dispatch(args, settings);
        EXPECT_EQ(what.what, c.what);
        EXPECT_EQ(what.status, c.status);
        EXPECT_EQ(what.message, c.message);
        // A null command counts as an empty path, so a row that names no path also fails if a
        // command with a path is found.
        EXPECT_EQ(what.command == nullptr ? std::string_view() : what.command->path, c.path);
        EXPECT_EQ(what.argument, c.argument);
        EXPECT_EQ(what.bothServices, c.bothServices);
    }
}

// Every refusal carries its -v note; a plain command needs none.
TEST(Dispatch, RefusalsCarryTheirNote) {
    // Unlike the rows of the table above, these args already start with the program path.
    struct Case {
        std::vector<std::string_view> args;
        std::string note;
    };
    const Case cases[] = {
        {{"veycall", "-p", "0", "list"}, "-p: \"0\" is not a port, a whole number from 1 to 65535"},
        {{"veycall", "install"}, "install needs an argument: pkg"},
        {{"veycall", "-u", "list"}, "\"list\" is a package-manager command; it takes no -u"},
        {{"veycall", "--json", "--raw", "list"},
         "--json and --raw do not go together: --json writes the body into its document"},
        {{"veycall", "-u"}, "no command word was given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Settings settings;
        const Dispatch what = dispatch(c.args, settings);
        // Comparing the whole vector demands exactly one note, so a second one fails as surely as
        // a missing one.
        EXPECT_EQ(what.notes, std::vector<std::string>{c.note});
    }
    // The accepted counterpart of the first row: port 80 in place of 0, with the same command.
    Settings settings;
    const std::vector<std::string_view> plain{"veycall", "-p", "80", "list"};
    EXPECT_TRUE(dispatch(plain, settings).notes.empty());
}

}  // namespace
}  // namespace veycall
