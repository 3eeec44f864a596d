// The request body for any argument bytes: one line, and where the argument is valid UTF-8, a JSON
// object whose "package" gives the argument back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service_client.hpp"

namespace {

// Walks the text one sequence at a time: the lead byte fixes the length and the first payload
// bits, the continuation bytes add the rest. Empty text is valid.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t point;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            // 0xc0 and 0xc1 fall through to the refusal, since they could only begin overlong
            // forms.
            length = 2;
            point = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            point = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which reads up to text[i + length - 1].
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            // For e2 82 ac, point goes 0x2, 0x82, 0x20ac.
            point = point << 6 | (next & 0x3f);
        }
        // Indexed by length, so the first two slots only pad. e0 80 80 decodes to 0, below 0x800,
        // and is refused as overlong.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view argument(reinterpret_cast<const char*>(data), size);
    const std::string magic(32, 'a');
    const std::string body = veycall::requestBody(magic, {{"package", argument}});
    if (body.find('\n') != std::string::npos || body.find('\r') != std::string::npos) std::abort();
    if (validUtf8(argument)) {
        // A parse failure yields a discarded value, which is_object() below turns into an abort.
        const auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
        // is_object() has to be tested first, as value() throws on other types.
        if (!parsed.is_object() || parsed.size() != 2 || parsed.value("magic", "") != magic ||
            !parsed.contains("package") || parsed["package"] != argument) {
            std::abort();
        }
    }
    return 0;
}
