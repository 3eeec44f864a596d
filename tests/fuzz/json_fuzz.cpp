// The pass that tells whether a body is JSON, on any text: never crashes, and its verdict is the
// JSON library's strict one, but for the byte-order mark that the library would skip and the NUL
// byte that it takes for the end of its input, neither of which a JSON text holds. A JSON text
// leaves it with each line break a blank and nothing else changed; any other text unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string passed(text);
    const bool json = veycall::checkJson(passed, veycall::Deadline::none()) == veycall::JsonCheck::json;
    std::string expected(text);
    for (char& c : expected) {
        if (json && (c == '\n' || c == '\r')) c = ' ';
    }
    if (passed != expected) std::abort();
    const bool reference =
        !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos && nlohmann::json::accept(text);
    if (json != reference) std::abort();
    return 0;
}
