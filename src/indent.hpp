// Reply indenter: breaks a compact JSON reply into lines indented by bracket depth.
// It is a byte-level pass, not a parser: it never fails, and only "{", "[", "}", "]" and ","
// are special, inside strings as much as outside.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace veycall {

// Takes one piece of the indented text; returns false to stop the pass.
using IndentWriter = std::function<bool(std::string_view piece)>;

// The pass's output: a buffer of kIndentChunk bytes, handed to the writer whenever it fills, so
// that a reply whose indented form is huge (deep nesting) needs little memory. It lives where
// the pass runs and takes no memory of its own, so printing works when memory has run out.
class IndentOut {
public:
    static constexpr std::size_t kIndentChunk = 16 * 1024;

    explicit IndentOut(const IndentWriter& write) : write_(write) {}
    void put(char c) {
        if (used_ == kIndentChunk) flush();
        buffer_[used_++] = c;
    }
    void putBlanks(std::size_t count);
    // Hands over what is held; false once the writer has stopped the pass.
    bool flush();
    bool stopped() const { return stopped_; }

private:
    const IndentWriter& write_;
    std::array<char, kIndentChunk> buffer_;
    std::size_t used_ = 0;
    bool stopped_ = false;
};

// Appends four blanks per level of depth to out; a depth of 0 or less appends nothing.
void indentLevel(IndentOut& out, long depth);

// Writes the indented form of reply in pieces; false when the writer stopped the pass.
bool indentChunks(std::string_view reply, const IndentWriter& write);

// The indented form of reply as one string.
std::string indentStr(std::string_view reply);

}  // namespace veycall
