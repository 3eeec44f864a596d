#include "reply_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "text.hpp"

namespace veycall::exchange {
namespace {

// What one read asks for at most; a reply of a few kilobytes comes in one.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxInterimReplies = 5;  // interim (1xx) replies taken before the final one

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// The reason phrase exactly as sent, an empty one included (the HTTP layer would hand out the
// status code's standard name in its place).
struct RawReason : http::fields {
    static std::string_view of(const http::fields& head) { return view((head.*&RawReason::get_reason_impl)()); }
};

// The reply is over the cap, found with the head (a declared length) or while reading the body.
bool tooLarge(Exchange& x) {
    x.stage = kReadFailed;
    char text[64] = "the reply is larger than ";
    const std::size_t prefix = std::char_traits<char>::length(text);
    auto [end, ec] = std::to_chars(text + prefix, text + sizeof text, x.limits.maxReplyBytes);
    constexpr std::string_view kSuffix = " bytes";  // the digits take 20 bytes at most: it fits
    if (ec == std::errc()) end = std::copy(kSuffix.begin(), kSuffix.end(), end);
    return fail(x, "", std::string_view(text, static_cast<std::size_t>(end - text)), FailureKind::tooLarge);
}

void traceHead(const Exchange& x) {
    const auto& head = x.parser->get();
    std::string status = "HTTP/" + std::to_string(head.version() / 10) + "." + std::to_string(head.version() % 10);
    x.trace('<', status.append(" ").append(std::to_string(head.result_int())).append(" ").append(RawReason::of(head)));
    for (const auto& field : head) {
        x.trace('<', std::string(view(field.name_string())).append(": ").append(view(field.value())));
    }
}

// Takes in the final head: its status, reason and Date, and when it came.
bool takeFinalHead(Exchange& x) {
    const auto& head = x.parser->get();
    x.reply.progress = Progress::headed;
    x.reply.headAt = std::chrono::system_clock::now();
    x.reply.status = head.result_int();
    x.reply.reason = RawReason::of(head);
    if (const auto date = head.find(http::field::date); date != head.end()) x.reply.date = view(date->value());
    x.reply.dateRepeated = head.count(http::field::date) > 1;
    return true;
}

// Whether the final head's transfer codings are none or chunked alone: veycall asks for none (it
// sends no TE), so a body in any other coding cannot be read as the reply; the exchange ends
// there, and the trace names the coding.
bool codingRead(Exchange& x) {
    const auto& head = x.parser->get();
    std::string codings;
    for (auto [field, end] = head.equal_range(http::field::transfer_encoding); field != end; ++field)
        codings.append(codings.empty() ? "" : ", ").append(view(field->value()));
    std::string_view coding = codings;
    coding.remove_prefix(std::min(coding.find_first_not_of(" \t"), coding.size()));
    coding.remove_suffix(coding.size() - (coding.find_last_not_of(" \t") + 1));
    if (codings.empty() || beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked")) return true;
    if (x.trace) x.trace('*', "the reply's transfer coding is " + inQuotes(codings) + ": only chunked alone is read");
    x.stage = kReadFailed;
    return fail(x, "read", "a transfer coding other than chunked");
}

// Reads one reply head into a new parser. The parser limits what waits in the buffer, not the
// fields it has already taken in, so the bytes that the head takes are counted here.
bool readOneHead(Exchange& x) {
    // Past the deadline the exchange has ended: a head already in the buffer is not parsed.
    if (!beforeDeadline(x, "read")) return false;
    x.parser.emplace();
    x.parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(x.limits.maxHeadBytes, UINT32_MAX)));
    x.parser->body_limit(x.limits.maxReplyBytes);
    std::size_t taken = 0;
    while (!x.parser->is_header_done()) {
        Operation read;
        http::async_read_some(*x.socket, x.buffer, *x.parser, read.handler());
        runIo(x, read);
        taken += read.bytes;
        x.replyBytes += read.bytes;
        // A declared length over the cap is found with the final head, which is complete.
        if (read.ec == http::error::body_limit) return takeFinalHead(x) && tooLarge(x);
        if (read.ec) return fail(x, "read", read.ec);
        if (taken > x.limits.maxHeadBytes) return fail(x, "read", http::error::header_limit);
    }
    // Nor is one traced that came as the deadline passed: the exchange ends there.
    if (!beforeDeadline(x, "read")) return false;
    if (x.trace) traceHead(x);
    return true;
}

}  // namespace

bool readHead(Exchange& x) {
    // The HTTP layer reads at most what the buffer has room for, 512 bytes when it is new.
    x.buffer.reserve(std::min(kReadChunk, x.limits.maxHeadBytes));
    for (int interim = 0;; ++interim) {
        if (!readOneHead(x)) return false;
        const unsigned status = x.parser->get().result_int();
        if (status / 100 != 1 || status == 101) return takeFinalHead(x) && codingRead(x);
        if (interim == kMaxInterimReplies) return fail(x, "", "too many interim replies");
    }
}

bool readBody(Exchange& x) {
    x.stage = kReadFailed;
    if (!beforeDeadline(x, "read")) return false;
    Operation read;
    http::async_read(*x.socket, x.buffer, *x.parser, read.handler());
    runIo(x, read);
    if (read.ec == http::error::body_limit) return tooLarge(x);
    return !read.ec || fail(x, "read", read.ec);
}

}  // namespace veycall::exchange
