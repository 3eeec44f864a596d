#include "json_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text.hpp"

namespace veycall {
namespace {

// The least magnitude that a double rounds to infinity, 2^1024 - 2^970 (halfway between the
// largest double and 2^1024, where a tie goes to the even side): its 309 decimal digits.
constexpr std::string_view kInfinityDigits =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416"
    "692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959"
    "622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
constexpr long long kInfinityExponent = 308;  // its leading digit stands for 10^308

// The bytes that end a run inside a string: the quote, the backslash, control characters and the
// bytes of multi-byte UTF-8 sequences.
constexpr auto kStringStop = [] {
    std::array<bool, 256> stop{};
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    for (int c = 0x80; c < 0x100; ++c) stop[c] = true;
    stop['"'] = stop['\\'] = true;
    return stop;
}();

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexValue(int c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits of a number that decide whether a double holds it: the first significant ones (as
// many as the least infinite magnitude has) and the power of ten of the first.
class Magnitude {
public:
    // A digit of the integer part (integer) or of the fraction.
    void digit(char c, bool integer) {
        if (integer) ++integerDigits_;
        if (digits_ == 0 && c == '0') {
            ++leadingZeros_;
            return;
        }
        if (digits_ < kInfinityDigits.size()) significant_[digits_++] = c;
    }
    // A digit of the exponent, which saturates far beyond any power that matters.
    void exponentDigit(char c) { exponent_ = std::min(exponent_ * 10 + (c - '0'), kSaturated); }
    void negativeExponent() { exponentSign_ = -1; }

    // Whether the number rounds to an infinite double.
    bool infinite() const {
        if (digits_ == 0) return false;  // zero
        const long long power = integerDigits_ - 1 - leadingZeros_ + exponentSign_ * exponent_;
        if (power != kInfinityExponent) return power > kInfinityExponent;
        // The same power: the number is at least the least infinite magnitude when its first
        // significant digits are all that magnitude's.
        const int order = std::string_view(significant_.data(), digits_).compare(kInfinityDigits.substr(0, digits_));
        return order > 0 || (order == 0 && digits_ == kInfinityDigits.size());
    }

private:
    static constexpr long long kSaturated = 1'000'000'000'000LL;
    std::array<char, kInfinityDigits.size()> significant_;
    std::size_t digits_ = 0;
    long long integerDigits_ = 0;
    long long leadingZeros_ = 0;
    long long exponent_ = 0;
    int exponentSign_ = 1;
};

// The pass: a reader of the text that looks at the limit at every step of 16 KiB, and the checks
// of each kind of value, with the open objects and arrays as one bit each.
class Pass {
public:
    Pass(std::string& text, const Deadline& limit)
        : at_(reinterpret_cast<unsigned char*>(text.data())),
          end_(at_ + text.size()),
          step_(at_ + std::min(text.size(), kJsonCheckStep)),
          limit_(limit) {}

    JsonCheck run() {
        const bool json = text();
        if (cut_) return JsonCheck::cut;
        if (!json) return JsonCheck::notJson;
        return firstBreak_ == nullptr || blankLineBreaks() ? JsonCheck::json : JsonCheck::cut;
    }

private:
    // Whether a byte stands at at_; at the end of a step, once the limit has passed, none does.
    bool more() {
        if (at_ < step_) return true;
        if (at_ == end_ || cut_) return false;
        if (passed(limit_)) {
            cut_ = true;
            return false;
        }
        step_ = at_ + std::min(static_cast<std::size_t>(end_ - at_), kJsonCheckStep);
        return true;
    }
    // The next byte, taken; -1 at the end.
    int next() { return more() ? *at_++ : -1; }
    // Takes the next byte when it is c.
    bool take(unsigned char c) {
        if (!more() || *at_ != c) return false;
        ++at_;
        return true;
    }
    void skipBlanks() {
        while (more() && isBlank(*at_)) {
            if (firstBreak_ == nullptr && (*at_ == '\n' || *at_ == '\r')) firstBreak_ = at_;
            ++at_;
        }
    }

    // Makes every line break and carriage return of a JSON text a blank, from the first on, in steps
    // that each look at the limit as the pass does: in a JSON text they stand only between tokens (a
    // string holds no control character), so the text means what it meant and reads as one line. The
    // pass blanks nothing until it knows the text is JSON, which leaves any other text as it came.
    // False when the limit passed first.
    bool blankLineBreaks() {
        for (unsigned char* at = firstBreak_; at < end_;) {
            unsigned char* const stop = at + std::min(static_cast<std::size_t>(end_ - at), kJsonCheckStep);
            for (; at < stop; ++at) {
                if (*at == '\n' || *at == '\r') *at = ' ';
            }
            if (at < end_ && passed(limit_)) return false;
        }
        return true;
    }

    bool text() {
        for (;;) {
            skipBlanks();
            if (!more()) return false;
            const unsigned char c = *at_;
            if (c == '{' || c == '[') {
                ++at_;
                open(c == '{');
                skipBlanks();
                if (take(c == '{' ? '}' : ']')) {
                    close();
                } else if (c == '[' || member()) {
                    continue;  // a value follows
                } else {
                    return false;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: the next member or element, or the end of what holds it.
            for (;;) {
                skipBlanks();
                if (depth_ == 0) return !more() && !cut_;
                if (take(',')) {
                    if (inObject() && !member()) return false;
                    break;
                }
                if (!take(inObject() ? '}' : ']')) return false;
                close();
            }
        }
    }

    // A member's name and colon; its value follows.
    bool member() {
        skipBlanks();
        if (!take('"') || !stringRest()) return false;
        skipBlanks();
        return take(':');
    }

    bool scalar() {
        switch (*at_) {
            case '"': ++at_; return stringRest();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    bool literal(std::string_view word) {
        for (const char c : word) {
            if (!take(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }

    // A string after its opening quote, to its closing one.
    bool stringRest() {
        for (;;) {
            while (at_ < step_ && !kStringStop[*at_]) ++at_;
            const int c = next();
            if (c >= 0 && !kStringStop[c]) continue;  // the run goes on past a step
            if (c == '"') return true;
            if (c == '\\') {
                if (!escape()) return false;
            } else if (c < 0x20) {
                return false;  // the end, or a control character
            } else {
                // The rest of a multi-byte sequence, whose lead was just taken.
                const std::size_t length = utf8Length(
                    std::string_view(reinterpret_cast<const char*>(at_ - 1), static_cast<std::size_t>(end_ - at_) + 1));
                if (length == 0) return false;
                at_ += length - 1;
            }
        }
    }

    // What follows a backslash.
    bool escape() {
        const int c = next();
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') return true;
        if (c != 'u') return false;
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate stands only before a low one.
        if (!take('\\') || !take('u')) return false;
        const int low = hex4();
        return low >= 0xDC00 && low <= 0xDFFF;
    }

    int hex4() {
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(next());
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool number() {
        Magnitude magnitude;
        take('-');
        if (!more() || !isDigit(*at_)) return false;
        if (*at_ == '0') {
            magnitude.digit(static_cast<char>(*at_++), true);
        } else {
            while (more() && isDigit(*at_)) magnitude.digit(static_cast<char>(*at_++), true);
        }
        if (take('.')) {
            if (!more() || !isDigit(*at_)) return false;
            while (more() && isDigit(*at_)) magnitude.digit(static_cast<char>(*at_++), false);
        }
        if (take('e') || take('E')) {
            if (take('-')) {
                magnitude.negativeExponent();
            } else {
                take('+');
            }
            if (!more() || !isDigit(*at_)) return false;
            while (more() && isDigit(*at_)) magnitude.exponentDigit(static_cast<char>(*at_++));
        }
        return !cut_ && !magnitude.infinite();
    }

    void open(bool object) {
        if (depth_ / 64 == levels_.size()) levels_.push_back(0);
        const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
        levels_[depth_ / 64] = object ? levels_[depth_ / 64] | bit : levels_[depth_ / 64] & ~bit;
        ++depth_;
    }
    void close() { --depth_; }
    bool inObject() const { return ((levels_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64)) & 1) != 0; }

    unsigned char* at_;
    unsigned char* end_;
    unsigned char* step_;  // where the limit is looked at next
    const Deadline& limit_;
    bool cut_ = false;
    unsigned char* firstBreak_ = nullptr;  // the first line break or carriage return, between two tokens
    std::vector<std::uint64_t> levels_;    // a bit a level: set for an object, clear for an array
    std::size_t depth_ = 0;
};

}  // namespace

JsonCheck checkJson(std::string& text, const Deadline& limit) { return Pass(text, limit).run(); }

}  // namespace veycall
