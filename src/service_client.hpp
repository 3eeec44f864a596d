// Service client: the request signature ("magic"), the JSON request body and the HTTP exchange
// with either service.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace veycall {

enum class Target { veyipk, upgrade };

// Where a command goes. Written once by the option parser, read by the exchange.
struct Settings {
    std::string serverAddr = "127.0.0.1";
    int serverPort = 0;  // 0 until "-p" is given or the target's default port is filled in
    Target target = Target::veyipk;
};

inline constexpr int kVeyipkPort = 9999;
inline constexpr int kUpgradePort = 8899;

// The process-wide settings of this run.
extern Settings settings;

// The magic for target at the given Unix second: MD5 of the target's signing text followed by
// the second in decimal, as 32 lowercase hexadecimal digits.
std::string calcSign(Target target, std::int64_t unixSeconds);
// The magic for the current target and the current second.
std::string calcSign();

// One body member after "magic": a text or an integer value.
struct BodyMember {
    std::string_view name;
    std::variant<std::string_view, std::int64_t> value;
};

// Appends text to out as a JSON string: quoted, with quote, reverse solidus and control characters
// escaped, every other byte copied unchanged.
void appendJsonString(std::string& out, std::string_view text);

// The request body: one JSON object on one line, "magic" first, then members in order.
std::string requestBody(std::string_view magic, std::initializer_list<BodyMember> members);

// The bytes of a reply body, in memory of their own that is mapped as large pages where the
// system allows: a reply of tens of megabytes then costs a few page faults instead of thousands.
// Move-only; the memory is returned when the owner goes.
class ReplyBytes {
public:
    ReplyBytes() = default;
    ReplyBytes(ReplyBytes&& other) noexcept;
    ReplyBytes& operator=(ReplyBytes&& other) noexcept;
    ~ReplyBytes();

    // Makes room for capacity bytes in all; false when the memory cannot be had.
    bool reserve(std::size_t capacity);
    // Extends the bytes by count and returns where the new ones go, or nullptr when out of memory.
    char* extend(std::size_t count);

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// What an exchange gave: the reply body and HTTP status, or, when ok is false, the one-line
// failure report (without its newline) and an empty body.
struct Reply {
    bool ok = false;
    unsigned status = 0;
    ReplyBytes body;
    std::string failure;
};

// Why an address cannot be used, or empty when it is an IP literal or a host name.
std::string addressProblem(std::string_view address);

// Posts body to path on the service that settings point at and reads the whole reply.
// A connection attempt gives up after connectTimeout; there is no other time limit.
Reply request(const Settings& where, std::string_view path, const std::string& body,
              std::chrono::seconds connectTimeout = std::chrono::seconds(30));

}  // namespace veycall
