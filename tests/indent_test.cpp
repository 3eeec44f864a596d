#include "indent.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace veycall
