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

}  // namespace

bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) {
    using Adapter = nlohmann::detail::iterator_input_adapter<const char*>;
    nlohmann::detail::parser<nlohmann::json, Adapter> parser(Adapter(text.data(), text.data() + text.size()), nullptr,
                                                             false);
    return parser.sax_parse(&sax, true);
}

bool isJson(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    AnyJson any;
    return parseJson(text, any);
}

}  // namespace veycall
