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

// The text as the parser reads it, a character at a time, with a NUL byte marked: the parser
// takes it for the end of its input.
class Input {
public:
    using char_type = char;

    Input(std::string_view text, bool& nul) : at_(text.data()), end_(text.data() + text.size()), nul_(&nul) {}

    std::char_traits<char>::int_type get_character() {
        if (at_ == end_) return std::char_traits<char>::eof();
        const char c = *at_++;
        if (c == '\0') *nul_ = true;
        return std::char_traits<char>::to_int_type(c);
    }

private:
    const char* at_;
    const char* end_;
    bool* nul_;
};

}  // namespace

bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) {
    // The parser would skip a byte-order mark silently; it is not JSON whitespace.
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    bool nul = false;
    nlohmann::detail::parser<nlohmann::json, Input> parser(Input(text, nul), nullptr, false);
    return parser.sax_parse(&sax, true) && !nul;
}

}  // namespace veycall
