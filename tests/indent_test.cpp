#include "indent.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace veycall {
namespace {

// A writer that keeps every piece it is given.
struct Collector {
    std::vector<std::string> pieces;
    ChunkWriter writer() {
        return [this](std::string_view piece) {
            pieces.emplace_back(piece);
            return true;
        };
    }
    std::string joined() const {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all;
    }
};

TEST(IndentLevel, AppendsFourBlanksPerLevelAndNothingBelowOne) {
    Collector collector;
    const ChunkWriter write = collector.writer();
    ChunkedOut out(write);
    out.put('x');
    indentLevel(out, 2);
    indentLevel(out, 0);
    indentLevel(out, -3);
    out.flush();
    EXPECT_EQ(collector.joined(), "x        ");
    // Deeper than the buffer holds: the blanks go out in pieces of the buffer's size.
    collector.pieces.clear();
    indentLevel(out, 10000);
    out.flush();
    EXPECT_EQ(collector.joined(), std::string(40000, ' '));
    for (const std::string& piece : collector.pieces) EXPECT_LE(piece.size(), ChunkedOut::kChunk);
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

// The writer gets pieces no larger than the buffer, whether they end inside runs of ordinary
// bytes, indentation or brackets, and together they are the whole indented text.
TEST(IndentChunks, PiecesAreBoundedAndMakeTheWhole) {
    const std::string longRun(3 * ChunkedOut::kChunk + 17, 'x');
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "{\"k\":[1,";
    deep += longRun;
    for (int i = 0; i < 300; ++i) deep += "]}";
    const std::string inputs[] = {longRun, deep, "[" + longRun + "," + longRun + "]"};
    for (const std::string& input : inputs) {
        Collector collector;
        EXPECT_TRUE(indentChunks(input, collector.writer()));
        EXPECT_EQ(collector.joined(), indentStr(input));
        EXPECT_GT(collector.pieces.size(), 1u);
        for (const std::string& piece : collector.pieces) EXPECT_LE(piece.size(), ChunkedOut::kChunk);
    }
}

// A writer that refuses (standard output failed, time ran out) ends the pass at once, even in
// the middle of indentation that the nesting makes huge.
TEST(IndentChunks, StopsWhenTheWriterRefuses) {
    const std::string deep(100000, '[');
    int calls = 0;
    EXPECT_FALSE(indentChunks(deep, [&](std::string_view) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

// Without blanks or line breaks in the reply, the pass adds only blanks and line breaks: taking
// them out of the output gives the reply back. Replies of every length from 0 to 40 and random
// ones up to a few kilobytes, drawn from the specials, bytes next to them in value, high bytes and
// NUL; each streamed in pieces no larger than the buffer.
TEST(IndentChunks, AddsOnlyBlanksAndLineBreaks) {
    const std::string alphabet =
        std::string("{}[],,{}[]ab{") + "\x7b\x5b\x7d\x5d\x2c\x3b\x5c\x7c\xfb\xdb\xac" + std::string(1, '\0') + "\"";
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
    // Nesting deeper than one buffer of blanks, going back below zero.
    inputs.push_back(std::string(5000, '[') + "1,2" + std::string(10000, ']') + "{a,b}");
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input.substr(0, 200)));
        Collector collector;
        ASSERT_TRUE(indentChunks(input, collector.writer()));
        for (const std::string& piece : collector.pieces) ASSERT_LE(piece.size(), ChunkedOut::kChunk);
        std::string kept = collector.joined();
        std::erase_if(kept, [](char c) { return c == ' ' || c == '\n'; });
        ASSERT_EQ(kept, input);
    }
}

// The rules read byte by byte, as plainly as they are stated: the pass must give exactly this,
// in pieces of exactly one buffer but the last.
std::string perByte(std::string_view reply) {
    std::string out;
    long depth = 0;
    const auto indent = [&] { out.append(static_cast<std::size_t>(std::max(depth, 0L)) * 4, ' '); };
    const auto closing = [](char c) { return c == '}' || c == ']'; };
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const char c = reply[i];
        const bool afterClosing = i > 0 && closing(reply[i - 1]);
        if (c == '{' || c == '[') {
            out += c;
            ++depth;
            out += '\n';
            indent();
        } else if (c == ',') {
            out += c;
            if (!afterClosing) {
                out += '\n';
                indent();
            }
        } else if (closing(c)) {
            if (i > 0 && !afterClosing) out += '\n';
            --depth;
            indent();
            out += c;
            if (i + 1 < reply.size() && reply[i + 1] != ',') out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

// Random replies drawn from the five special bytes, their neighbours in value (+ - Z \\ ^ z | ~),
// blanks, line breaks, quotes, NUL and high bytes, in runs of every length, at every length up to
// a few buffers: the same bytes as the plain reading, cut at the same places.
TEST(IndentChunks, AgreesWithAPlainReadingOfTheRules) {
    const std::string neighbours = std::string("{}[],+-Z\\^z|~ \n\"a\xff\x80") + std::string(1, '\0');
    std::mt19937 random(20270103);
    std::vector<std::string> inputs;
    for (std::size_t length = 0; length <= 12; ++length) {
        for (int round = 0; round < 200; ++round) {
            std::string input;
            for (std::size_t i = 0; i < length; ++i) input += neighbours[random() % neighbours.size()];
            inputs.push_back(input);
        }
    }
    for (int round = 0; round < 300; ++round) {
        // Runs of plain bytes of random lengths, some longer than a buffer, between specials.
        std::string input;
        const std::size_t target = random() % (3 * ChunkedOut::kChunk);
        while (input.size() < target) {
            const std::size_t run = random() % 4 == 0 ? random() % (ChunkedOut::kChunk + 100) : random() % 8;
            input.append(run, static_cast<char>('a' + random() % 3));
            input += neighbours[random() % neighbours.size()];
        }
        inputs.push_back(input);
    }
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input.substr(0, 100)));
        const std::string expected = perByte(input);
        Collector collector;
        ASSERT_TRUE(indentChunks(input, collector.writer()));
        ASSERT_EQ(collector.joined(), expected);
        for (std::size_t k = 0; k + 1 < collector.pieces.size(); ++k)
            ASSERT_EQ(collector.pieces[k].size(), ChunkedOut::kChunk);
    }
}

// n nested pairs of brackets, of either kind, empty or around one value, give 2n line breaks.
TEST(IndentStr, NestedPairsGiveTwoLineBreaksEach) {
    std::mt19937 random(15122026);
    for (int n : {1, 2, 3, 10, 100, 2000}) {
        std::string opens;
        for (int i = 0; i < n; ++i) opens += random() % 2 == 0 ? '{' : '[';
        std::string closes(opens.rbegin(), opens.rend());
        std::replace(closes.begin(), closes.end(), '{', '}');
        std::replace(closes.begin(), closes.end(), '[', ']');
        for (const std::string inner : {"", "1", "\"name\":\"x\""}) {
            SCOPED_TRACE(std::to_string(n) + " pairs around '" + inner + "'");
            const std::string output = indentStr(opens + inner + closes);
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2 * n);
        }
    }
}

}  // namespace
}  // namespace veycall
