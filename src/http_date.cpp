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

// The year of a Unix second.
int yearOf(std::int64_t unixSeconds) {
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
    return static_cast<int>(std::chrono::year_month_day(days).year());
}

std::optional<std::int64_t> unixSecond(const Parts& p) {
    const std::chrono::year_month_day date{std::chrono::year(p.year), std::chrono::month(static_cast<unsigned>(p.month + 1)),
                                           std::chrono::day(static_cast<unsigned>(p.day))};
    if (!date.ok()) return std::nullopt;
    const sys_days days(date);
    if (std::chrono::weekday(days).c_encoding() != static_cast<unsigned>(p.weekday)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(days.time_since_epoch()).count() + p.seconds;
}

}  // namespace

std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t now) {
    Parts p;
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    Reader current(text);
    p.weekday = current.name(kDays, true);
    current.literal(", ");
    p.day = current.number(2);
    current.literal(" ");
    p.month = current.name(kMonths, true);
    current.literal(" ");
    p.year = current.number(4);
    current.literal(" ");
    p.seconds = current.time();
    if (current.literal(" GMT") && current.done()) return unixSecond(p);
    // "Sunday, 06-Nov-94 08:49:37 GMT"
    Reader old(text);
    p.weekday = old.name(kDays, false);
    old.literal(", ");
    p.day = old.number(2);
    old.literal("-");
    p.month = old.name(kMonths, true);
    old.literal("-");
    const int twoDigits = old.number(2);
    old.literal(" ");
    p.seconds = old.time();
    if (old.literal(" GMT") && old.done()) {
        const int latest = yearOf(now) + 50;
        p.year = latest / 100 * 100 + twoDigits;
        if (p.year > latest) p.year -= 100;
        return unixSecond(p);
    }
    // "Sun Nov  6 08:49:37 1994"
    Reader asctime(text);
    p.weekday = asctime.name(kDays, true);
    asctime.literal(" ");
    p.month = asctime.name(kMonths, true);
    asctime.literal(" ");
    p.day = asctime.number(2, true);
    asctime.literal(" ");
    p.seconds = asctime.time();
    asctime.literal(" ");
    p.year = asctime.number(4);
    if (asctime.done()) return unixSecond(p);
    return std::nullopt;
}

}  // namespace veycall
