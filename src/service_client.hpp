// Service client: the settings of a run, the request signature ("magic") and the JSON request
// body.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "output.hpp"

namespace veycall {

enum class Target { veyipk, upgrade };

// What a run is to do and where. Written once by the option parser, read afterwards.
struct Settings {
    std::string serverAddr = "127.0.0.1";
    int serverPort = 0;  // 0 until "-p" is given or the target's default port is filled in
    Target target = Target::veyipk;
    bool raw = false;      // --raw: print the reply body as delivered
    bool verbose = false;  // -v: trace the exchange on standard error
    bool doctor = false;   // --doctor: check the set-up instead of running a command
    bool json = false;     // --json: the set-up check's report as one JSON document
    bool deviceClock = false;  // --device-clock: after a refusal that the clocks explain, sign anew
    std::optional<std::chrono::nanoseconds> maxTime;  // --max-time: bound on the whole run
    Deadline deadline;  // when that bound runs out, counted from the moment the option was read
};

inline constexpr int kVeyipkPort = 9999;
inline constexpr int kUpgradePort = 8899;

// The process-wide settings of this run.
extern Settings settings;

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

// The request body: one JSON object on one line, "magic" first, then members in order.
std::string requestBody(std::string_view magic, std::initializer_list<BodyMember> members);

}  // namespace veycall
