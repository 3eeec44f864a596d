// Service client: the request signature ("magic") and the JSON request body.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "service.hpp"

namespace veycall {

// The magic for target at the given Unix second: MD5 of the target's signing text followed by
// the second in decimal, as 32 lowercase hexadecimal digits.
std::string calcSign(Target target, std::int64_t unixSeconds);

// The Unix second of a point in time, rounded down.
std::int64_t unixSecondOf(std::chrono::system_clock::time_point at);

// The current Unix second, as the magic takes it.
std::int64_t unixSecondsNow();

// One body member after "magic": a text or an integer value.
struct BodyMember {
    std::string_view name;
    std::variant<std::string_view, std::int64_t> value;
};

// Appends text to out as a JSON string: quoted, with quote, reverse solidus and control characters
// escaped, every other byte copied unchanged.
void appendJsonString(std::string& out, std::string_view text);

// The request head that the services expect, byte for byte: a POST of path to host (as the Host
// header names it) and port, with the JSON content type and the body's length.
std::string requestHead(std::string_view path, std::string_view host, unsigned port, std::size_t bodyLength);

// The request body: one JSON object on one line, "magic" first, then members in order.
std::string requestBody(std::string_view magic, std::initializer_list<BodyMember> members);

}  // namespace veycall
