// The indenter on any bytes, checked by what must hold whatever the rules: no piece handed to the
// writer exceeds its buffer; without blanks or line breaks in the input, the output less its
// blanks and line breaks is the input; and n nested bracket pairs (their kinds taken from the
// input's first bytes) give 2n line breaks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "indent.hpp"

namespace {

std::string indented(std::string_view input) {
    std::string out;
    const bool finished = veycall::indentChunks(input, [&](std::string_view piece) {
        if (piece.size() > veycall::ChunkedOut::kChunk) std::abort();
        out.append(piece);
        return true;
    });
    if (!finished) std::abort();
    return out;
}

bool isBreakOrBlank(char c) { return c == ' ' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string out = indented(input);
    if (std::none_of(input.begin(), input.end(), isBreakOrBlank)) {
        std::erase_if(out, isBreakOrBlank);
        if (out != input) std::abort();
    }

    // At most 256 pairs: the blanks grow with the square of the depth.
    const std::string_view kinds = input.substr(0, 256);
    std::string nested;
    for (const char c : kinds) nested += (static_cast<unsigned char>(c) & 1) != 0 ? '{' : '[';
    for (std::size_t i = kinds.size(); i-- > 0;) nested += (static_cast<unsigned char>(kinds[i]) & 1) != 0 ? '}' : ']';
    const std::string pairs = indented(nested);
    if (static_cast<std::size_t>(std::count(pairs.begin(), pairs.end(), '\n')) != 2 * kinds.size()) std::abort();
    return 0;
}
