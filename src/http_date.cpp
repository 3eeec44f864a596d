#include "http_date.hpp"

#include <array>
#include <chrono>

namespace veycall {
namespace {

using std::chrono::sys_days;

constexpr std::array<std::string_view, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads text from the front, piece by piece; once a piece does not fit, nothing more does.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool literal(std::string_view piece) {
        ok_ = ok_ && text_.starts_with(piece);
        if (ok_) text_.remove_prefix(piece.size());
        return ok_;
    }
    // Exactly `length` digits; a leading blank stands for a zero where blankFirst allows it.
    int number(std::size_t length, bool blankFirst = false) {
        int value = 0;
        for (std::size_t i = 0; ok_ && i < length; ++i) {
            const char c = i < text_.size() ? text_[i] : '\0';
            if (c == ' ' && blankFirst && i == 0 && length > 1) continue;
            ok_ = c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        if (ok_) text_.remove_prefix(length);
        return value;
    }
    // One of names, whole, or just its first three letters when shortForm; its index.
    template <std::size_t N>
    int name(const std::array<std::string_view, N>& names, bool shortForm) {
        for (std::size_t i = 0; ok_ && i < N; ++i) {
            const std::string_view word = shortForm ? names[i].substr(0, 3) : names[i];
            if (text_.starts_with(word)) {
                text_.remove_prefix(word.size());
                return static_cast<int>(i);
            }
        }
        ok_ = false;
        return 0;
    }
    // "HH:MM:SS" as seconds of the day.
    int time() {
        const int hour = number(2);
        literal(":");
        const int minute = number(2);
        literal(":");
        const int second = number(2);
        ok_ = ok_ && hour <= 23 && minute <= 59 && second <= 60;
        return hour * 3600 + minute * 60 + second;
    }
    bool done() const { return ok_ && text_.empty(); }

private:
    std::string_view text_;
    bool ok_ = true;
};

struct Parts {
    int weekday = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    int seconds = 0;  // of the day
};

// The date and time of day of a Unix second.
std::chrono::year_month_day dateOf(std::int64_t unixSeconds) {
    return std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
}

// The Unix second 50 years after `now`, the same day and time of day (29 February: 28 February).
std::int64_t fiftyYearsAfter(std::int64_t now) {
    const std::chrono::year_month_day date = dateOf(now);
    std::chrono::year_month_day later = (date.year() + std::chrono::years(50)) / date.month() / date.day();
    if (!later.ok()) later = later.year() / later.month() / std::chrono::day(28);
    const std::int64_t ofDay = now - std::chrono::sys_seconds(std::chrono::sys_days(date)).time_since_epoch().count();
    return std::chrono::sys_seconds(std::chrono::sys_days(later)).time_since_epoch().count() + ofDay;
}

// The Unix second of p, when its date exists and, unless anyWeekday, its weekday is the date's own.
std::optional<std::int64_t> unixSecond(const Parts& p, bool anyWeekday = false) {
    const std::chrono::year_month_day date{std::chrono::year(p.year),
                                           std::chrono::month(static_cast<unsigned>(p.month + 1)),
                                           std::chrono::day(static_cast<unsigned>(p.day))};
    if (!date.ok()) return std::nullopt;
    const sys_days days(date);
    if (!anyWeekday && std::chrono::weekday(days).c_encoding() != static_cast<unsigned>(p.weekday)) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(days.time_since_epoch()).count() + p.seconds;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> currentForm(std::string_view text) {
    Parts p;
    Reader r(text);
    p.weekday = r.name(kDays, true);
    r.literal(", ");
    p.day = r.number(2);
    r.literal(" ");
    p.month = r.name(kMonths, true);
    r.literal(" ");
    p.year = r.number(4);
    r.literal(" ");
    p.seconds = r.time();
    return r.literal(" GMT") && r.done() ? unixSecond(p) : std::nullopt;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> rfc850Form(std::string_view text, std::int64_t now) {
    Parts p;
    Reader r(text);
    p.weekday = r.name(kDays, false);
    r.literal(", ");
    p.day = r.number(2);
    r.literal("-");
    p.month = r.name(kMonths, true);
    r.literal("-");
    const int twoDigits = r.number(2);
    r.literal(" ");
    p.seconds = r.time();
    if (!r.literal(" GMT") || !r.done()) return std::nullopt;
    // RFC 9110 section 5.6.7: a date that appears to be more than 50 years ahead is in the most
    // recent past year with those digits, judged by the whole date and time.
    const std::int64_t latest = fiftyYearsAfter(now);
    p.year = static_cast<int>(dateOf(latest).year()) / 100 * 100 + twoDigits;
    if (const auto second = unixSecond(p, true); !second || *second > latest) p.year -= 100;
    return unixSecond(p);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> asctimeForm(std::string_view text) {
    Parts p;
    Reader r(text);
    p.weekday = r.name(kDays, true);
    r.literal(" ");
    p.month = r.name(kMonths, true);
    r.literal(" ");
    p.day = r.number(2, true);
    r.literal(" ");
    p.seconds = r.time();
    r.literal(" ");
    p.year = r.number(4);
    return r.done() ? unixSecond(p) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t now) {
    if (const auto second = currentForm(text)) return second;
    if (const auto second = rfc850Form(text, now)) return second;
    return asctimeForm(text);
}

}  // namespace veycall
