// Service client: the settings of a run, the request signature ("magic"), the JSON request body
// and the HTTP exchange with either service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veycall {

enum class Target { veyipk, upgrade };

// What a run is to do and where. Written once by the option parser, read afterwards.
struct Settings {
    std::string serverAddr = "127.0.0.1";
    int serverPort = 0;  // 0 until "-p" is given or the target's default port is filled in
    Target target = Target::veyipk;
    bool raw = false;      // --raw: print the reply body as delivered
    bool verbose = false;  // -v: trace the exchange on standard error
    std::optional<std::chrono::nanoseconds> maxTime;  // --max-time: bound on the whole run
};

inline constexpr int kVeyipkPort = 9999;
inline constexpr int kUpgradePort = 8899;

// The process-wide settings of this run.
extern Settings settings;

// The magic for target at the given Unix second: MD5 of the target's signing text followed by
// the second in decimal, as 32 lowercase hexadecimal digits.
std::string calcSign(Target target, std::int64_t unixSeconds);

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

// Receives the exchange as it happens, a line at a time: kind '>' for a line of the request as
// sent, '<' for a line of a reply head (interim ones too), '*' for a note.
using Trace = std::function<void(char kind, std::string_view line)>;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// How one exchange runs, beyond where it goes.
struct ExchangeLimits {
    Deadline deadline;  // the whole exchange ends by then; none: no limit
    std::chrono::steady_clock::duration connectLimit = std::chrono::seconds(30);  // per attempt
};

// What an exchange gave: the reply body and HTTP status, or, when ok is false, the one-line
// failure report (without its newline) and an empty body. timedOut tells that the deadline ended it.
struct Reply {
    bool ok = false;
    unsigned status = 0;
    std::string body;
    std::string failure;
    bool timedOut = false;
};

// Posts body to path on the service that `where` points at and reads the whole reply, within
// limits; trace, when set, sees the request and each reply head.
Reply request(const Settings& where, std::string_view path, std::string_view body,
              const ExchangeLimits& limits = {}, const Trace& trace = {});

}  // namespace veycall
