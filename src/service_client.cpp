/*
 * Builds the text of a request and sends nothing itself. The second that unixSecondOf or
 * unixSecondsNow gives is what calcSign signs, and the resulting magic opens the object that
 * requestBody writes. The body has to be finished before requestHead is called, because the head
 * states its length in bytes.
 */
#include "service_client.hpp"

#include <md5.h>

#include <array>
#include <charconv>

#include "text.hpp"

namespace veycall {

std::string calcSign(Target target, std::int64_t unixSeconds) {
    std::string text(serviceOf(target).signKey);
    std::array<char, 24> digits;
    // A 64-bit second takes at most 20 characters with its sign, so 24 are enough. No terminator
    // is written, so end must bound the append.
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), unixSeconds);
    text.append(digits.data(), end);

    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);

    std::string magic;
    for (std::uint8_t byte : digest) appendHex(magic, byte);
    return magic;
}

std::int64_t unixSecondOf(std::chrono::system_clock::time_point at) {
    // Floor also rounds down before 1970: half a second before the epoch gives -1, where a plain
    // cast would give 0.
    return std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
}

std::int64_t unixSecondsNow() { return unixSecondOf(std::chrono::system_clock::now()); }

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char ch : text) {
        if (!appendJsonEscape(out, static_cast<unsigned char>(ch))) out.push_back(ch);
    }
    out.push_back('"');
}

std::string requestHead(std::string_view path, std::string_view host, unsigned port, std::size_t bodyLength) {
    std::string head = "POST ";
    head.append(path).append(" HTTP/1.1\r\nHost: ").append(host).append(":").append(std::to_string(port));
    head.append("\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: ");
    return head.append(std::to_string(bodyLength)).append("\r\n\r\n");
}

std::string requestBody(std::string_view magic, std::initializer_list<BodyMember> members) {
    std::string body = "{\"magic\":";
    appendJsonString(body, magic);
    // The comma goes before each member, so an empty list still leaves a valid object with the
    // magic alone.
    for (const BodyMember& member : members) {
        body.push_back(',');
        appendJsonString(body, member.name);
        body.push_back(':');
        // Null means that the variant holds the integer, so std::get below cannot throw.
        if (const auto* text = std::get_if<std::string_view>(&member.value)) {
            appendJsonString(body, *text);
        } else {
            body += std::to_string(std::get<std::int64_t>(member.value));
        }
    }
    body.push_back('}');
    return body;
}

}  // namespace veycall
