// Whether a body is one JSON text: a table at the edges of the grammar, a differential table
// against the JSON library's own strict reading, and the pass cut at its limit within one step.
#include "json_check.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace veycall {
namespace {

using namespace std::string_literals;

// The least magnitude that rounds to an infinite double, 2^1024 - 2^970, in full.
const std::string kInfinity =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416"
    "692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959"
    "622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";

// The pieces one after another (g++ 12 warns falsely on some sums of strings).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

bool isJson(std::string text) { return checkJson(text, Deadline::none()) == JsonCheck::json; }

// The verdict on a copy of text, which the pass may change.
JsonCheck checked(std::string text, const Deadline& limit) { return checkJson(text, limit); }

TEST(JsonCheck, TheEdgesOfTheGrammar) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{}", true},
        {"[]", true},
        {" \t\r\n[ ] \n", true},
        {"0", true},
        {"-0", true},
        {"\"\"", true},
        {"true", true},
        {"false", true},
        {"null", true},
        {"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", true},
        {"", false},
        {"   ", false},
        {"[", false},
        {"]", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\"}", false},
        {"{1:2}", false},
        {"[1 2]", false},
        {"{}{}", false},
        {"{} x", false},
        {"tru", false},
        {"truex", false},
        {"nul", false},
        {"True", false},
        {"\v[]", false},
        {"\f[]", false},
        // Numbers.
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"-", false},
        {"1e", false},
        {"1e+", false},
        {"1.5e-3", true},
        {"1E+30", true},
        {"-0.0e0", true},
        {"[1true]", false},
        {"0x10", false},
        {"123456789012345678901234567890", true},
        {"1e308", true},
        {"1e309", false},
        {"-1e309", false},
        {"1.7976931348623157e308", true},
        {"1.7976931348623158e308", true},
        {"1.7976931348623159e308", false},
        {kInfinity, false},
        {joined({"-", kInfinity}), false},
        {joined({kInfinity, ".0"}), false},
        {joined({kInfinity, "e-1"}), true},
        {joined({"0.", kInfinity, "e309"}), false},
        {joined({"0.0000", kInfinity, "e313"}), false},
        {joined({"1", std::string(400, '0')}), false},
        {joined({"1", std::string(400, '0'), "e-100"}), true},
        {joined({"0.", std::string(400, '0'), "1e400"}), true},
        {"0e99999999999999999999999", true},
        {"1e-99999999999999999999999", true},
        {"1e99999999999999999999999", false},
        // Strings: escapes, surrogates, control characters.
        {R"("\"\\\/\b\f\n\r\t")", true},
        {R"("\a")", false},
        {R"("\u00e9")", true},
        {R"("\u00E")", false},
        {R"("\uD83D\uDE00")", true},
        {R"("\uD83D")", false},
        {R"("\uD83Dx")", false},
        {R"("\uD83D\u0041")", false},
        {R"("\uDE00")", false},
        {R"("\u0000")", true},
        {"\"a\tb\"", false},
        {"\"a\x1f\"", false},
        {"\"\x7f\"", true},
        {"\"abc", false},
        {"\"\\", false},
        // UTF-8 as RFC 3629 has it.
        {"\"\xc3\xa9\"", true},
        {"\"\xc2\x80\"", true},
        {"\"\xc1\xbf\"", false},
        {"\"\xc3\"", false},
        {"\"\xe0\xa0\x80\"", true},
        {"\"\xe0\x9f\xbf\"", false},
        {"\"\xed\x9f\xbf\"", true},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xef\xbf\xbf\"", true},
        {"\"\xf0\x90\x80\x80\"", true},
        {"\"\xf0\x8f\xbf\xbf\"", false},
        {"\"\xf4\x8f\xbf\xbf\"", true},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xf5\x80\x80\x80\"", false},
        {"\"\x80\"", false},
        {"\"\xff\"", false},
        {"\xff", false},
        // What the document must never take for JSON.
        {"\xEF\xBB\xBF{}", false},
        {"[1]\0"s, false},
        {"[\"a\0b\"]"s, false},
        {"\0"s, false},
    };
    for (const auto& [text, json] : cases) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
        EXPECT_EQ(isJson(text), json);
    }
}

// Deep nesting, as far as a reply may go, costs a bit a level.
TEST(JsonCheck, DeepNesting) {
    const std::size_t depth = 1'000'000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_TRUE(isJson(deep));
    deep.back() = '}';
    EXPECT_FALSE(isJson(deep));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":[";
    for (int i = 0; i < 100000; ++i) objects += "]}";
    EXPECT_TRUE(isJson(objects));
}

// Texts near JSON, made by changing a byte or two of JSON texts: the verdict is the library's
// strict one (which would skip a byte-order mark: no text here starts with one).
TEST(JsonCheck, AgreesWithTheLibrary) {
    const std::vector<std::string> seeds = {
        R"({"result":0,"packages":[{"name":"plugin-qos","version":"1.0.2","state":"running"}]})",
        R"([1,-2.5e3,0.0,true,false,null,"a\u00e9\uD83D\uDE00\n",{"":[]}])",
        "{\"k\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
        " [ { } , [ ] , \"\" ] ",
        "[1e308,-1.7976931348623157e308,123456789012345678901234567890]",
    };
    const std::string bytes = "{}[],:\"\\/-+.eE0123456789 \t\n\rtfnulabu\x7f\x80\xbf\xc2\xe0\xed\xf0\xf4\xff"s + '\0';
    std::mt19937 random(20270103);
    int cases = 0;
    // Each seed alone, and in an array long enough that its tokens cross the pass's steps.
    std::vector<std::pair<std::string, int>> texts;
    for (const std::string& seed : seeds) {
        texts.emplace_back(seed, 3000);
        std::string many = "[" + seed;
        while (many.size() < 3 * kJsonCheckStep) many.append(",").append(seed);
        texts.emplace_back(many.append("]"), 100);
    }
    texts.emplace_back(std::string(kJsonCheckStep + 5, ' ').append("\"").append(3 * kJsonCheckStep, 'x').append("\""),
                       300);
    for (const auto& [seed, rounds] : texts) {
        for (int round = 0; round < rounds; ++round) {
            std::string text = seed;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < changes && !text.empty(); ++k) {
                const std::size_t at = random() % text.size();
                switch (random() % 3) {
                    case 0: text[at] = bytes[random() % bytes.size()]; break;
                    case 1: text.erase(at, 1); break;
                    default: text.insert(at, 1, bytes[random() % bytes.size()]); break;
                }
            }
            if (text.starts_with("\xEF\xBB\xBF")) continue;
            SCOPED_TRACE(testing::PrintToString(text.substr(0, 200)));
            // The library takes a NUL byte for the end of its input; no JSON text holds one.
            ASSERT_EQ(isJson(text), nlohmann::json::accept(text) && text.find('\0') == std::string::npos);
            ++cases;
        }
    }
    EXPECT_GT(cases, 10000);
}

// With its limit already past, the pass over a body of any shape stops within its first step:
// a fault just past the second step is never reached, so the verdict is cut, not "not JSON". A
// text within one step is judged whole.
TEST(JsonCheck, CutWithinOneStep) {
    const std::size_t size = 4 * 1024 * 1024;
    const auto shaped = [&](std::string open, std::string fill) {
        std::string text = open;
        while (text.size() < size) text += fill;
        text[2 * kJsonCheckStep + 1] = '\x01';  // no shape takes it
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"deep", shaped("", "[")},
        {"blank", shaped("", " ")},
        {"blank and brackets", shaped("[", "[] ,")},
        {"one long string", shaped("\"", "x")},
        {"one long number", shaped("1", "7")},
        {"a long fraction", shaped("0.", "0")},
        {"small objects", shaped("[", "{\"a\":1},")},
    };
    const Deadline past = deadlineAfter(-std::chrono::seconds(1));
    for (const auto& [name, text] : shapes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(checked(text, Deadline::none()), JsonCheck::notJson);
        EXPECT_EQ(checked(text, past), JsonCheck::cut);
    }
    EXPECT_EQ(checked(joined({std::string(kJsonCheckStep - 2, '['), "]]"}), past), JsonCheck::notJson);
    EXPECT_EQ(checked(joined({"[", std::string(kJsonCheckStep - 2, ' '), "]"}), past), JsonCheck::json);
}

// A JSON text leaves the pass on one line: each line break and carriage return between tokens is
// a blank, wherever it falls against the steps, and every other byte is as it came; a text that is
// not JSON, or whose string holds an escaped line break, is left whole.
TEST(JsonCheck, LineBreaksOfJsonBecomeBlanks) {
    // A pretty-printed reply of about three steps, its line breaks LF and CR LF in turn, so that
    // some fall on each side of a step's end.
    std::string pretty = "{\r\n  \"packages\": [";
    for (int i = 0; pretty.size() < 3 * kJsonCheckStep; ++i) {
        pretty += i % 2 ? "\n" : "\r\n";
        pretty += "    {\"name\": \"plugin-" + std::to_string(i) + "\", \"note\": \"a\\nb\\r\"},";
    }
    pretty += "\n    {}\n  ]\n}\n";
    std::string oneLine = pretty;
    for (char& c : oneLine) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {pretty, oneLine},
        {"\n\r[1,\n2]\r", "  [1, 2] "},
        {"\"a\\n\\r b\"", "\"a\\n\\r b\""},
        {joined({std::string(kJsonCheckStep - 1, ' '), "\n", "\r", "0\n"}),
         joined({std::string(kJsonCheckStep + 1, ' '), "0 "})},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string body = text;
        EXPECT_EQ(checkJson(body, Deadline::none()), JsonCheck::json);
        EXPECT_EQ(body, expected);
    }
    for (const std::string& text : {"[1,\n2]\nx"s, "{\"a\":\n\"b\nc\"}"s, joined({pretty, ","})}) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string body = text;
        EXPECT_EQ(checkJson(body, Deadline::none()), JsonCheck::notJson);
        EXPECT_EQ(body, text);
    }
}

}  // namespace
}  // namespace veycall
