/*
 * Checks how leading command-line options become settings, using tables of argument lists. The
 * handleOptions tables go through expectParsed, which puts a program name in front, parses into a
 * fresh Settings and compares the end, the fields and the words left over. Accepted --max-time
 * texts also go straight to parseMaxTime, since a parsed deadline is a moment on the steady clock
 * and can't be compared exactly. scanLeadingFlags has its own table, because it picks up flags
 * even from lines that handleOptions refuses.
 */
#include "options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veycall {
namespace {

// One command line and what must come of it. The defaults are the settings expected when no option
// is given, so a row names just what differs. Rows whose end is not OptionsEnd::command need args
// and end alone, as the other fields are not compared for them.
struct Case {
    std::vector<std::string_view> args;  // without the program path
    OptionsEnd end;
    std::string addr = "127.0.0.1";
    // This default fits runs without -u; a row with -u and no -p has to state 8899.
    int port = 9999;
    Target target = Target::veyipk;
    std::vector<std::string_view> rest = {};  // from the command word on
    bool raw = false;
    bool verbose = false;
    // Empty means that the parsed settings must hold no deadline.
    std::optional<std::chrono::nanoseconds> maxTime = {};
};

// Puts brackets round each argument so that an empty one stays visible in a failure message: -p,
// an empty value and list give [-p][][list].
std::string describe(const std::vector<std::string_view>& args) {
    std::string text;
    for (std::string_view arg : args) text.append("[").append(arg).append("]");
    return text;
}

// Parses one row and compares the outcome field by field. A failed ASSERT leaves just this
// function, so the calling loop goes on with the next row.
void expectParsed(const Case& c) {
    SCOPED_TRACE(describe(c.args));
    // The parser treats the first entry as the program name, so without this one the first real
    // argument would be skipped.
    std::vector<std::string_view> args = {"veycall"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Settings parsed;
    // The parser reads the clock itself, so the exact deadline can't be known here. Reading the
    // time on both sides brackets it: for 1.5 s it must lie between before + 1.5 s and after + 1.5
    // s.
    const auto before = std::chrono::steady_clock::now();
    const ParsedOptions result = handleOptions(args, parsed);
    const auto after = std::chrono::steady_clock::now();
    ASSERT_EQ(result.end, c.end);
    if (c.end != OptionsEnd::command) return;
    EXPECT_EQ(parsed.serverAddr, c.addr);
    EXPECT_EQ(parsed.serverPort, c.port);
    EXPECT_EQ(parsed.target, c.target);
    EXPECT_EQ(parsed.raw, c.raw);
    EXPECT_EQ(parsed.verbose, c.verbose);
    // The bound: the value of the last --max-time as the option row's parser reads it, counted from
    // the moment it was read.
    std::optional<std::chrono::nanoseconds> bound;
    // Stopping one short of the end keeps args[i + 1] in range when --max-time is the last word.
    // Later values overwrite earlier ones: with 1 and then 2, bound ends as 2 s.
    for (std::size_t i = 0; i + 1 < c.args.size(); ++i) {
        std::chrono::nanoseconds value{};
        if (c.args[i] == "--max-time" && parseMaxTime(c.args[i + 1], value)) bound = value;
    }
    // Ties the row's hand-written value to what parseMaxTime makes of the text; the deadline
    // checks below are only as sharp as the two clock readings.
    EXPECT_EQ(bound, c.maxTime);
    // A mismatch has to stop the function here, or the block below could dereference an empty
    // deadline.
    ASSERT_EQ(static_cast<bool>(parsed.deadline), c.maxTime.has_value());
    if (c.maxTime) {
        EXPECT_GE(*parsed.deadline, before + *c.maxTime);
        EXPECT_LE(*parsed.deadline, after + *c.maxTime);
    }
    // The returned list holds one entry before the command word.
    ASSERT_EQ(result.rest.size(), c.rest.size() + 1);
    // The size check above keeps the index in range. The entry before the command word is counted,
    // but its content is not compared.
    for (std::size_t i = 0; i < c.rest.size(); ++i) EXPECT_EQ(result.rest[i + 1], c.rest[i]);
}

TEST(HandleOptions, Table) {
    // These options match by their start: -port works as -p and -uxyz as -u. So in "-p80 list" the
    // port is the next word, list, which is refused. A value is taken even if it looks like an
    // option: "-a -u list" makes -u the address. The first word that ends the run decides: "-p 0
    // -h" is badPort, "-h -p 0" is help.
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
        {{"-p", "80", "-u", "install", "kernel"},
         OptionsEnd::command,
         "127.0.0.1",
         80,
         Target::upgrade,
         {"install", "kernel"}},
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
    for (const Case& c : cases) expectParsed(c);
}

// The options that ask for more than the plain run are whole words; none is taken for "-p", "-a",
// "-u" or "-h", and after the command word they belong to the command.
TEST(HandleOptions, RawVerboseAndMaxTime) {
    using namespace std::chrono_literals;
    // Named initializers let a row skip the fields that keep their defaults. Unlike -port, a near
    // miss such as -verbose is no option at all: it becomes the command word, and parsing stops
    // there.
    const Case cases[] = {
        {.args = {"--raw", "list"}, .end = OptionsEnd::command, .rest = {"list"}, .raw = true},
        {.args = {"-v", "list"}, .end = OptionsEnd::command, .rest = {"list"}, .verbose = true},
        {.args = {"--verbose", "-u", "get_time"},
         .end = OptionsEnd::command,
         .port = 8899,
         .target = Target::upgrade,
         .rest = {"get_time"},
         .verbose = true},
        {.args = {"--max-time", "1.5", "list"}, .end = OptionsEnd::command, .rest = {"list"}, .maxTime = 1500ms},
        {.args = {"-v", "--raw", "--max-time", "30", "-p", "80", "x"},
         .end = OptionsEnd::command,
         .port = 80,
         .rest = {"x"},
         .raw = true,
         .verbose = true,
         .maxTime = 30s},
        {.args = {"--max-time", "1", "--max-time", "2", "x"}, .end = OptionsEnd::command, .rest = {"x"}, .maxTime = 2s},
        // The value is always the next argument, whatever it looks like.
        {.args = {"--max-time", "-h"}, .end = OptionsEnd::badMaxTime},
        {.args = {"--max-time"}, .end = OptionsEnd::missingValue},
        {.args = {"-v", "--max-time"}, .end = OptionsEnd::missingValue},
        {.args = {"--max-time", "0", "-h"}, .end = OptionsEnd::badMaxTime},
        {.args = {"-h", "--max-time", "0"}, .end = OptionsEnd::help},
        // Not these words: not options, so the command word.
        {.args = {"--RAW", "list"}, .end = OptionsEnd::command, .rest = {"--RAW", "list"}},
        {.args = {"-verbose", "list"}, .end = OptionsEnd::command, .rest = {"-verbose", "list"}},
        {.args = {"--max-timeout", "1", "list"}, .end = OptionsEnd::command, .rest = {"--max-timeout", "1", "list"}},
        {.args = {"list", "--raw"}, .end = OptionsEnd::command, .rest = {"list", "--raw"}},
    };
    for (const Case& c : cases) expectParsed(c);
}

// Fixes the accepted range, 0.001 to 2592000 seconds with both ends included, and the accepted
// form: digits, then optionally a point with more digits after it.
TEST(HandleOptions, MaxTimeValues) {
    using std::chrono::nanoseconds;
    // The tenth decimal of 1.1234567899 is cut, not rounded; rounding would give 1123456790 ns.
    const std::pair<std::string_view, nanoseconds> accepted[] = {
        {"30", std::chrono::seconds(30)},           {"0.5", std::chrono::milliseconds(500)},
        {"0.001", std::chrono::milliseconds(1)},    {"0.0010", std::chrono::milliseconds(1)},
        {"007", std::chrono::seconds(7)},           {"1.123456789", nanoseconds(1123456789)},
        {"1.1234567899", nanoseconds(1123456789)},  // past nanoseconds, digits are dropped
        {"2592000", std::chrono::seconds(2592000)}, {"2592000.000000000000", std::chrono::seconds(2592000)},
    };
    for (const auto& [text, value] : accepted) {
        SCOPED_TRACE(text);
        const std::vector<std::string_view> args = {"veycall", "--max-time", text, "list"};
        Settings parsed;
        ASSERT_EQ(handleOptions(args, parsed).end, OptionsEnd::command);
        EXPECT_TRUE(parsed.deadline);
        std::chrono::nanoseconds bound{};
        // Settings hold a moment, not a length, so the exact length is checked on the parser's own
        // result.
        ASSERT_TRUE(parseMaxTime(text, bound));
        EXPECT_EQ(bound, value);
    }
    // Cutting digits must not let a value in at the top: 2592000.0000000001 is over the limit in
    // its tenth decimal and is refused, though its first nine decimals are zero. At the bottom,
    // 0.00099999999999 is not rounded up to the accepted 0.001.
    for (std::string_view text : {"0",
                                  "0.0",
                                  "0.0009",
                                  "0.00099999999999",
                                  "2592000.000000001",
                                  "2592000.0000000001",
                                  "2592001",
                                  "",
                                  ".5",
                                  "5.",
                                  "-1",
                                  "+1",
                                  "1e3",
                                  " 1",
                                  "1 ",
                                  "0x10",
                                  "1,5",
                                  "1.2.3",
                                  "inf",
                                  "nan",
                                  "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        const std::vector<std::string_view> args = {"veycall", "--max-time", text, "list"};
        Settings parsed;
        EXPECT_EQ(handleOptions(args, parsed).end, OptionsEnd::badMaxTime);
    }
}

// -v counts wherever it stands among the leading options, and so do --raw, --doctor and --json:
// "-p 0 --raw list" refuses the port with --raw in force. An option's value is never taken for one, and
// nothing after the command word or an option that ends the run is looked at.
TEST(ScanLeadingFlags, Table) {
    // Hides the outer Case inside this test. json stands last with a default, so rows that don't
    // expect it can leave it out.
    struct Case {
        std::vector<std::string_view> args;  // without the program path
        bool verbose;
        bool raw;
        bool doctor;
        bool json = false;
    };
    // An option with a value uses up the next word, so in "-a -v list" the -v is an address. A
    // value the parser would refuse doesn't stop the scan: "--max-time x --verbose" still sets
    // verbose. What stops it is -h, --version or the first word that is no option, such as -vv.
    const Case cases[] = {
        {{"-v", "list"}, true, false, false},
        {{"-p", "0", "-v", "list"}, true, false, false},
        {{"--max-time", "x", "--verbose"}, true, false, false},
        {{"-u", "--raw", "-v"}, true, true, false},
        {{"-a", "-v", "list"}, false, false, false},
        {{"-port", "-v", "list"}, false, false, false},
        {{"--max-time", "-v"}, false, false, false},
        {{"list", "-v"}, false, false, false},
        {{"--version", "-v"}, false, false, false},
        {{"-h", "-v"}, false, false, false},
        {{"-vv", "list"}, false, false, false},
        {{}, false, false, false},
        {{"-p", "0", "--raw", "--doctor", "list"}, false, true, true},
        {{"--max-time", "x", "-u", "--doctor", "--raw"}, false, true, true},
        {{"-a", "--raw", "list", "--doctor"}, false, false, false},
        {{"list", "--raw", "--doctor"}, false, false, false},
        {{"-h", "--raw", "--doctor"}, false, false, false},
        {{"--json", "--device-clock", "-v", "--raw"}, true, true, false, true},
        {{"-p", "0", "--json", "list"}, false, false, false, true},
        {{"list", "--json"}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        std::vector<std::string_view> args = {"veycall"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Settings scanned;
        // The scan steps over -u and --device-clock to reach the flags behind them, but must leave
        // those two settings untouched.
        scanLeadingFlags(args, scanned);
        EXPECT_EQ(scanned.verbose, c.verbose);
        EXPECT_EQ(scanned.raw, c.raw);
        EXPECT_EQ(scanned.doctor, c.doctor);
        EXPECT_EQ(scanned.json, c.json);
        // Only these: the rest is the parser's.
        EXPECT_FALSE(scanned.deviceClock || scanned.target == Target::upgrade);
    }
}

}  // namespace
}  // namespace veycall
