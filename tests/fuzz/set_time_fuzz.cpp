// The set_time decoder on any text: never crashes, and what it accepts holds the fields that a
// plain reading with the JSON library's own parser gives: members read in the order written, names
// compared without letter case, integers in the signed 64-bit range, null keeping the preset.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "set_time.hpp"

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The fields that text gives, or nothing when it is to be refused.
std::optional<veycall::ParamSetTime> referenceReading(std::string_view text) {
    using json = nlohmann::json;
    // The library skips a byte order mark; a set_time argument must not start with one. It also
    // takes a NUL byte for the end of its input, where the program's parser refuses the text.
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
    veycall::ParamSetTime param;
    bool valid = true;
    std::string pendingKey;  // a top-level member whose value comes next
    bool topIsObject = false;
    json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 0 && event == json::parse_event_t::object_start) topIsObject = true;
        if (depth == 1 && event == json::parse_event_t::key) {
            pendingKey = lower(parsed.get<std::string>());
            return true;
        }
        const bool memberValue = topIsObject && !pendingKey.empty() &&
                                 ((depth == 1 && event == json::parse_event_t::value) ||
                                  (depth == 1 && event == json::parse_event_t::object_start) ||
                                  (depth == 1 && event == json::parse_event_t::array_start));
        if (memberValue) {
            std::int64_t* field = pendingKey == "hour" ? &param.Hour : pendingKey == "minute" ? &param.Minute : nullptr;
            pendingKey.clear();
            if (field != nullptr) {
                if (event != json::parse_event_t::value) {
                    valid = false;
                } else if (parsed.is_number_integer() && !parsed.is_number_unsigned()) {
                    *field = parsed.get<std::int64_t>();
                } else if (parsed.is_number_unsigned() &&
                           parsed.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
                    *field = static_cast<std::int64_t>(parsed.get<std::uint64_t>());
                } else if (!parsed.is_null()) {
                    valid = false;
                }
            }
        }
        return true;
    };
    const json top = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    if (top.is_discarded() || !valid || !(top.is_object() || top.is_null())) return std::nullopt;
    return param;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    veycall::ParamSetTime param;
    const bool accepted = veycall::decodeSetTime(text, param);
    const std::optional<veycall::ParamSetTime> expected = referenceReading(text);
    if (accepted != expected.has_value()) std::abort();
    if (accepted && (param.Hour != expected->Hour || param.Minute != expected->Minute)) std::abort();
    if (!accepted && (param.Hour != 100 || param.Minute != -1)) std::abort();
    return 0;
}
