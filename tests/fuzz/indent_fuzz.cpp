// The indenter on any bytes: the streamed and the whole-string forms agree, and the output is the
// input with line breaks and blanks added, nothing else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "indent.hpp"

namespace {

std::string withoutBreaksAndBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\n' && c != ' ') out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string whole = veycall::indentStr(reply);

    std::string streamed;
    std::string buffer;
    veycall::indentInto(reply, buffer, [&](std::string_view piece) { streamed.append(piece); });
    streamed += buffer;

    if (streamed != whole) std::abort();
    if (withoutBreaksAndBlanks(whole) != withoutBreaksAndBlanks(reply)) std::abort();
    return 0;
}
