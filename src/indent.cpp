#include "indent.hpp"

#include <algorithm>

namespace veycall {
namespace {

bool isClosing(char c) { return c == '}' || c == ']'; }

}  // namespace

void IndentOut::putBlanks(std::size_t count) {
    while (count > 0 && !stopped_) {
        if (used_ == kIndentChunk) flush();
        const std::size_t now = std::min(count, kIndentChunk - used_);
        std::fill_n(buffer_.data() + used_, now, ' ');
        used_ += now;
        count -= now;
    }
}

bool IndentOut::flush() {
    if (!stopped_ && used_ > 0 && !write_(std::string_view(buffer_.data(), used_))) stopped_ = true;
    used_ = 0;
    return !stopped_;
}

void indentLevel(IndentOut& out, long depth) {
    if (depth > 0) out.putBlanks(static_cast<std::size_t>(depth) * 4);
}

bool indentChunks(std::string_view reply, const IndentWriter& write) {
    IndentOut out(write);
    long depth = 0;
    for (std::size_t i = 0; i < reply.size() && !out.stopped(); ++i) {
        const char c = reply[i];
        const bool afterClosing = i > 0 && isClosing(reply[i - 1]);
        if (c == '{' || c == '[') {
            out.put(c);
            ++depth;
            out.put('\n');
            indentLevel(out, depth);
        } else if (c == ',') {
            out.put(c);
            if (!afterClosing) {
                out.put('\n');
                indentLevel(out, depth);
            }
        } else if (isClosing(c)) {
            if (i > 0 && !afterClosing) out.put('\n');
            --depth;
            indentLevel(out, depth);
            out.put(c);
            if (i + 1 < reply.size() && reply[i + 1] != ',') out.put('\n');
        } else {
            out.put(c);
        }
    }
    return out.flush();
}

std::string indentStr(std::string_view reply) {
    std::string out;
    indentChunks(reply, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace veycall
