#include "indent.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veycall {
namespace {

TEST(IndentLevel, AppendsFourBlanksPerLevelAndNothingBelowOne) {
    std::string out = "x";
    indentLevel(out, 2);
    EXPECT_EQ(out, "x        ");
    indentLevel(out, 0);
    indentLevel(out, -3);
    EXPECT_EQ(out, "x        ");
}

TEST(IndentStr, WorkedExamples) {
    EXPECT_EQ(indentStr(R"({"hour":3,"minute":30})"),
              "{\n"
              "    \"hour\":3,\n"
              "    \"minute\":30\n"
              "}");
    EXPECT_EQ(indentStr(R"({"package":[{"hour":1},{"hour":2}],"minute":5})"),
              "{\n"
              "    \"package\":[\n"
              "        {\n"
              "            \"hour\":1\n"
              "        },{\n"
              "            \"hour\":2\n"
              "        }\n"
              "    ],\"minute\":5\n"
              "}");
}

TEST(IndentStr, SmallInputs) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain word", "plain word"},
        {"[]", "[\n    \n]"},
        {"{}", "{\n    \n}"},
        // A leading comma has no previous byte: break and depth-0 indentation.
        {",a", ",\na"},
        // A leading closing bracket: depth -1, no indentation, break before the next byte.
        {"}a", "}\na"},
        {"}", "}"},
        {"},", "},"},
        // Depth goes negative and later brackets count from there.
        {"]]{a", "]\n]\n{\na"},
        {"}}{a}", "}\n}\n{\na\n}"},
        // A string holding a comma or brackets is broken like any other text.
        {R"({"a":"x,y"})", "{\n    \"a\":\"x,\n    y\"\n}"},
        {R"(["[b]"])", "[\n    \"[\n        b\n    ]\n\"\n]"},
        // Last byte an opening bracket or a comma: the break and indentation are kept.
        {"{", "{\n    "},
        {"[1,", "[\n    1,\n    "},
        // A comma right after a closing bracket stays on its line, with no break after it.
        {"[[1],2]", "[\n    [\n        1\n    ],2\n]"},
        // A line break after the final bracket comes after the bracket's own one.
        {"{}\n", "{\n    \n}\n\n"},
        // Existing blanks, line breaks and UTF-8 pass through.
        {"{ \"k\" : \"\xC3\xA9\" }", "{\n     \"k\" : \"\xC3\xA9\" \n}"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(indentStr(c.input), c.expected);
    }
}

// Feeding the output through a writer in pieces gives the same text as building one string,
// whether the pieces end inside runs of ordinary bytes, indentation or brackets.
TEST(IndentInto, StreamedOutputEqualsWholeString) {
    std::string longRun(3 * kIndentChunk + 17, 'x');
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "{\"k\":[1,";
    deep += longRun;
    for (int i = 0; i < 300; ++i) deep += "]}";
    const std::string inputs[] = {longRun, deep, "[" + longRun + "," + longRun + "]"};
    for (const std::string& input : inputs) {
        std::string streamed;
        std::size_t largestBuffer = 0;
        std::string buffer;
        indentInto(input, buffer, [&](std::string_view piece) {
            largestBuffer = std::max(largestBuffer, buffer.size());
            streamed.append(piece);
        });
        streamed += buffer;
        EXPECT_EQ(streamed, indentStr(input));
        // The buffer is drained once it passes a chunk, never left to grow with the output.
        EXPECT_LT(largestBuffer, 2 * kIndentChunk);
    }
}

// The rules applied one byte at a time, with nothing copied in bulk: what the fast pass must match.
std::string indentByteByByte(std::string_view in) {
    std::string out;
    int depth = 0;
    auto closing = [](char c) { return c == '}' || c == ']'; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '{' || c == '[') {
            out += c;
            ++depth;
            out += '\n';
            indentLevel(out, depth);
        } else if (c == ',') {
            out += c;
            if (i == 0 || !closing(in[i - 1])) {
                out += '\n';
                indentLevel(out, depth);
            }
        } else if (closing(c)) {
            if (i > 0 && !closing(in[i - 1])) out += '\n';
            --depth;
            indentLevel(out, depth);
            out += c;
            if (i + 1 < in.size() && in[i + 1] != ',') out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

// Replies of every length from 0 to 40 and random ones up to a few kilobytes, drawn from bytes
// that the pass treats alike in different ways: specials, neighbours of the specials in value
// (the bulk search folds letter case), high bytes, NUL, blanks and line breaks.
TEST(IndentStr, MatchesTheByteByByteRules) {
    const std::string alphabet = std::string("{}[],,{}[]ab {") + "\x7b\x5b\x7d\x5d\x2c\x3b\x5c\x7c\xfb\xdb\xac" +
                                 std::string(1, '\0') + "\n\"";
    std::mt19937 random(20261215);
    std::vector<std::string> inputs;
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string input;
            for (std::size_t i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
            inputs.push_back(input);
        }
    }
    for (int round = 0; round < 200; ++round) {
        std::string input(random() % 5000, 'x');
        // Mostly ordinary bytes, specials at random, so runs of every length occur.
        for (char& c : input) {
            if (random() % 6 == 0) c = alphabet[random() % alphabet.size()];
        }
        inputs.push_back(input);
    }
    // Nesting deeper than one store of blanks, going back below zero.
    inputs.push_back(std::string(70, '[') + "1,2" + std::string(140, ']') + "{a,b}");
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        ASSERT_EQ(indentStr(input), indentByteByByte(input));
    }
}

}  // namespace
}  // namespace veycall
