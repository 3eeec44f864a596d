// Output in pieces of a fixed size: a buffer handed to a writer whenever it fills, so that a huge
// text (an indented reply, a body escaped as a JSON string) needs little memory. It lives where its
// pass runs and takes no memory of its own, so printing works when memory has run out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace veycall {

// Takes one piece of the text; returns false to stop the pass.
using ChunkWriter = std::function<bool(std::string_view piece)>;

class ChunkedOut {
public:
    static constexpr std::size_t kChunk = 16 * 1024;

    explicit ChunkedOut(const ChunkWriter& write) : write_(write) {}
    void put(char c) {
        if (used_ == kChunk) flush();
        buffer_[used_++] = c;
    }
    // Copies text in as few pieces as the buffer allows.
    void put(std::string_view text) {
        if (text.size() > kChunk - used_) return putAcross(text);
        std::copy_n(text.data(), text.size(), buffer_.data() + used_);
        used_ += text.size();
    }
    void putBlanks(std::size_t count) {
        if (count > kChunk - used_) return putBlanksAcross(count);
        std::fill_n(buffer_.data() + used_, count, ' ');
        used_ += count;
    }
    // Hands over what is held; false once the writer has stopped the pass.
    bool flush();
    bool stopped() const { return stopped_; }

private:
    // What does not fit in the buffer's room: it fills up, is handed over, and fills again.
    void putAcross(std::string_view text);
    void putBlanksAcross(std::size_t count);

    const ChunkWriter& write_;
    std::array<char, kChunk> buffer_;
    std::size_t used_ = 0;
    bool stopped_ = false;
};

}  // namespace veycall
