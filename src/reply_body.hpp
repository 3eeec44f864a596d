// The reply body as the HTTP layer fills it: one string, held whole, whose capacity steps through
// the reply cap halved k times. Growing it keeps the old bytes and their copy side by side for a
// moment; with these steps that moment never holds more than the cap.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include "build_config.hpp"

namespace veycall {

// The smallest capacity of the form cap / 2^k that holds needed bytes (needed is at most the cap,
// which the parser's body limit sees to). It is 64 bytes at the least: from there each step at
// least doubles, so the string keeps the capacity asked for instead of rounding it its own way.
inline std::size_t replyCapacityFor(std::size_t needed) {
    std::size_t capacity = build::kMaxReplyBytes;
    while (capacity / 2 >= needed && capacity / 2 >= 64) capacity /= 2;
    return capacity;
}

struct ReplyBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, std::string& body) : body_(body) {}

        // A declared length has been held to the cap by the parser already.
        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            if (length) body_.reserve(static_cast<std::size_t>(*length));
            ec = {};
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            const std::size_t size = body_.size();
            const std::size_t extra = boost::beast::buffer_bytes(buffers);
            if (size + extra > body_.capacity()) body_.reserve(replyCapacityFor(size + extra));
            body_.resize(size + extra);
            boost::asio::buffer_copy(boost::asio::buffer(body_.data() + size, extra), buffers);
            ec = {};
            return extra;
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        std::string& body_;
    };
};

}  // namespace veycall
