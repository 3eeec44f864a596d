#include "json_sax.hpp"

// The parser below is the library's own JSON parser, taken from its detail namespace, which is no
// public interface: the public SAX entry (nlohmann::json::sax_parse) picks its reader by format at
// run time, and so carries the readers of the binary formats too, a hundred kilobytes that JSON
// text never needs and that the device's flash cannot spare. The version it was written against is
// checked here, so that an update of the library fails the build loudly instead of changing what
// is parsed; after an update, check that detail::parser still takes these arguments, then move the
// check on.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11 && NLOHMANN_JSON_VERSION_PATCH == 2,
              "nlohmann/json is not 3.11.2: check that parseJson still reads JSON as it did");

namespace veycall {
namespace {

// What a pass met besides JSON: a NUL byte, or its limit.
struct Met {
    bool nul = false;
    bool cut = false;
};

// The text as the parser reads it, a character at a time. A NUL byte is marked, since the parser
// takes it for the end of its input; and every 16 KiB the pass asks its limit, and ends there (as
// if the input ended) once the limit has passed.
class Input {
public:
    using char_type = char;
    static constexpr std::size_t kStep = 16 * 1024;

    Input(std::string_view text, const Deadline& limit, Met& met)
        : at_(text.data()), end_(text.data() + text.size()), limit_(&limit), met_(&met) {}

    std::char_traits<char>::int_type get_character() {
        if (at_ == end_) return std::char_traits<char>::eof();
        if (--untilAsked_ == 0) {
            untilAsked_ = kStep;
            if (passed(*limit_)) {
                met_->cut = true;
                end_ = at_;
                return std::char_traits<char>::eof();
            }
        }
        const char c = *at_++;
        if (c == '\0') met_->nul = true;
        return std::char_traits<char>::to_int_type(c);
    }

private:
    const char* at_;
    const char* end_;
    const Deadline* limit_;
    Met* met_;
    std::size_t untilAsked_ = kStep;
};

// Welcomes every event, so that a pass says whether a text is JSON and nothing else.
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

// The pass itself; met says afterwards whether it met a NUL byte or was cut.
bool parse(std::string_view text, const Deadline& limit, nlohmann::json_sax<nlohmann::json>& sax, Met& met) {
    // The parser would skip a byte-order mark silently; it is not JSON whitespace.
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    nlohmann::detail::parser<nlohmann::json, Input> parser(Input(text, limit, met), nullptr, false);
    return parser.sax_parse(&sax, true) && !met.nul;
}

}  // namespace

bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) {
    Met met;
    return parse(text, Deadline::none(), sax, met);
}

JsonCheck checkJson(std::string_view text, const Deadline& limit) {
    AnyJson any;
    Met met;
    const bool json = parse(text, limit, any, met);
    if (met.cut) return JsonCheck::cut;
    return json ? JsonCheck::json : JsonCheck::notJson;
}

}  // namespace veycall
