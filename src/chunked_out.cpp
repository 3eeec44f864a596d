#include "chunked_out.hpp"

#include <algorithm>

namespace veycall {

void ChunkedOut::putBlanksAcross(std::size_t count) {
    while (count > 0 && !stopped_) {
        if (used_ == kChunk) flush();
        const std::size_t now = std::min(count, kChunk - used_);
        std::fill_n(buffer_.data() + used_, now, ' ');
        used_ += now;
        count -= now;
    }
}

void ChunkedOut::putAcross(std::string_view text) {
    while (!text.empty() && !stopped_) {
        if (used_ == kChunk) flush();
        const std::size_t now = std::min(text.size(), kChunk - used_);
        std::copy_n(text.data(), now, buffer_.data() + used_);
        used_ += now;
        text.remove_prefix(now);
    }
}

bool ChunkedOut::flush() {
    if (!stopped_ && used_ > 0 && !write_(std::string_view(buffer_.data(), used_))) stopped_ = true;
    // Reset even after a stop, so a later put still finds room.
    used_ = 0;
    return !stopped_;
}

}  // namespace veycall
