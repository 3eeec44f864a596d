#include "doctor.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "address.hpp"
#include "commands.hpp"
#include "exchange.hpp"
#include "output.hpp"

namespace veycall {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr auto kConnectLimit = seconds(5);
constexpr auto kExchangeLimit = seconds(10);
// A skew from here on is reported; over the longer one it alone explains a refusal (the services
// take a magic of a second within 30 s of their clock).
constexpr std::int64_t kSkewShown = 5;
constexpr std::int64_t kSkewRefused = 30;

struct Service {
    Target target;
    std::string_view name;     // how report lines name it
    std::string_view path;     // its read-only request
    std::string_view setting;  // the build setting of its signing text
    std::string_view what;     // in words
};

constexpr Service kVeyipk{Target::veyipk, "veyipk", "/veyipkSvr/list", "VEYCALL_VEYIPK_SIGN_KEY",
                          "the package-manager service"};
constexpr Service kUpgrade{Target::upgrade, "upgrade", "/upgSvr/getTime", "VEYCALL_UPGRADE_SIGN_KEY",
                           "the upgrade service"};

std::string escaped(std::string_view text) {
    std::string out;
    appendPrintable(out, text);
    return out;
}

// A duration in milliseconds with one decimal, or in seconds with two from a second on.
std::string inTime(Clock::duration duration) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    char text[48];
    if (micros < 1000000) {
        std::snprintf(text, sizeof text, "%lld.%lld ms", static_cast<long long>(micros / 1000),
                      static_cast<long long>(micros % 1000 / 100));
    } else {
        std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(micros / 1000000),
                      static_cast<long long>(micros % 1000000 / 10000));
    }
    return text;
}

// A number of seconds in its two largest units, rounded to the smaller one, which is left out when
// it is 0: "2 h 1 min", "20571 d 4 h", "2 h", "7 s".
std::string inWords(std::int64_t total) {
    struct Unit {
        std::int64_t seconds;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    for (std::size_t i = 0; i + 1 < std::size(kUnits); ++i) {
        if (total < kUnits[i].seconds) continue;
        const std::int64_t small = kUnits[i + 1].seconds;
        const std::int64_t rounded = (total + small / 2) / small * small;
        const std::int64_t large = rounded / kUnits[i].seconds;
        const std::int64_t rest = rounded % kUnits[i].seconds / small;
        char text[64];
        if (rest == 0) {
            std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(large), kUnits[i].name);
        } else {
            std::snprintf(text, sizeof text, "%lld %s %lld %s", static_cast<long long>(large), kUnits[i].name,
                          static_cast<long long>(rest), kUnits[i + 1].name);
        }
        return text;
    }
    return std::to_string(total) + " s";
}

// The Unix second of an HTTP date in its one current form (IMF-fixdate), such as
// "Sun, 06 Nov 1994 08:49:37 GMT"; nothing for any other text.
std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static constexpr std::string_view kDays = "SunMonTueWedThuFriSat";
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT" || kDays.find(text.substr(0, 3)) % 3 != 0) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (const char c : text.substr(at, length)) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const std::size_t month = kMonths.find(text.substr(8, 3));
    const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
               second = number(23, 2);
    if (month == std::string_view::npos || month % 3 != 0 || !day || !year || !hour || !minute || !second ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(month / 3 + 1)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch();
    return std::chrono::duration_cast<seconds>(days).count() + *hour * 3600 + *minute * 60 + *second;
}

// Welcomes every event of a SAX pass, so that the pass says whether a text is JSON and nothing
// else. The pass goes through the same parser as the set_time argument's reader, through the base
// class, so that the program carries one parser.
class AnyJson : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool isJson(std::string_view text) {
    AnyJson any;
    nlohmann::json_sax<nlohmann::json>* sax = &any;
    return nlohmann::json::sax_parse(text, sax, nlohmann::json::input_format_t::json, true);
}

// One service: its request, and what its reply says.
class Check {
public:
    Check(const Service& service, const Settings& base, int port) : service_(service), where_(base) {
        where_.target = service.target;
        where_.serverPort = port;
        Address address;
        const std::string problem = addressProblem(base.serverAddr, address);
        prefix_.assign(service.name).append(" ");
        prefix_ += problem.empty() ? address.shown : escaped(base.serverAddr);
        prefix_.append(":").append(std::to_string(port)).append(": ");
    }

    // Sends the request and reports; returns the exit status that the exchange alone would give.
    int run() {
        Trace trace;
        const std::string magic = signRequest(service_.target, trace);
        ExchangeLimits limits;
        limits.connectLimit = kConnectLimit;
        limits.deadline = Clock::now() + kExchangeLimit;
        if (where_.deadline && *where_.deadline < *limits.deadline) limits.deadline = where_.deadline;
        const auto started = Clock::now();
        const Reply reply = request(where_, service_.path, requestBody(magic, {}), limits, trace);
        const auto took = Clock::now() - started;
        const std::int64_t now = unixSecondsNow();
        const std::string_view cause = std::string_view(reply.failure).substr(reply.causeAt);
        if (!reply.connectTime) {
            const bool refused = cause.ends_with("Connection refused");
            say("no connection: " + std::string(cause) +
                (refused ? " (is the service running, and on this port?)" : ""));
            return exchangeStatus(reply);
        }
        say("connected in " + inTime(*reply.connectTime));
        if (!reply.ok()) {
            say("no reply: " + std::string(cause));
            return exchangeStatus(reply);
        }
        say("HTTP " + std::to_string(reply.status) + " " + escaped(reply.reason) + " in " + inTime(took) + ", " +
            std::to_string(reply.body.size()) + " bytes");
        say(isJson(reply.body) ? "the body is JSON" : "the body is not JSON");
        const std::optional<std::int64_t> apart = clock(reply, now);
        if (reply.status == 403) explainRefusal(apart);
        if (reply.status == 404) {
            say("this port answers, but not as " + std::string(service_.what) + ": try " +
                (service_.target == Target::veyipk ? "-u" : "leaving out -u") + ", or the other port");
        }
        return exchangeStatus(reply);
    }

private:
    void say(const std::string& finding) { printLine(prefix_ + finding); }

    // Compares the reply's Date with this machine's clock; how many seconds they are apart.
    std::optional<std::int64_t> clock(const Reply& reply, std::int64_t now) {
        if (!reply.date) {
            say("no Date header: the device's clock cannot be compared with this machine's");
            return std::nullopt;
        }
        const std::optional<std::int64_t> device = parseHttpDate(*reply.date);
        if (!device) {
            say("the Date header " + inQuotes(*reply.date) + " cannot be read");
            return std::nullopt;
        }
        const std::int64_t skew = *device - now;
        const std::int64_t apart = skew < 0 ? -skew : skew;
        if (apart < kSkewShown) {
            say("the device's clock agrees with this machine's (within 5 s)");
        } else {
            say("the device's clock is " + inWords(apart) + (skew < 0 ? " behind" : " ahead of") + " this machine's");
        }
        return apart;
    }

    void explainRefusal(const std::optional<std::int64_t>& apart) {
        const std::string clock =
            "the magic is signed with this machine's clock, and the device's clock (or its NTP) needs fixing";
        const std::string texts = "the signing texts of this build and the device may differ (the build setting " +
                                  std::string(service_.setting) + ")";
        if (apart && *apart > kSkewRefused) {
            say("refused (403): " + clock);
        } else if (apart && *apart < kSkewShown) {
            say("refused (403): " + texts);
        } else {
            say("refused (403): either " + clock + ", or " + texts);
        }
    }

    const Service& service_;
    Settings where_;
    std::string prefix_;
};

}  // namespace

int doctor(const Settings& settings, bool both) {
    if (!both) return Check(settings.target == Target::upgrade ? kUpgrade : kVeyipk, settings, settings.serverPort).run();
    const int first = Check(kVeyipk, settings, kVeyipkPort).run();
    const int second = Check(kUpgrade, settings, kUpgradePort).run();
    return first != 0 ? first : second;
}

}  // namespace veycall
