#include "json_sax.hpp"

namespace veycall {

bool parseJson(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) {
    // The library's public SAX entry picks its reader by format at run time, and so carries the
    // binary formats' readers too (a hundred kilobytes that JSON text never needs); its JSON
    // parser alone is taken here, as that entry takes it for JSON.
    using Adapter = nlohmann::detail::iterator_input_adapter<const char*>;
    nlohmann::detail::parser<nlohmann::json, Adapter> parser(Adapter(text.data(), text.data() + text.size()), nullptr,
                                                             false);
    return parser.sax_parse(&sax, true);
}

}  // namespace veycall
