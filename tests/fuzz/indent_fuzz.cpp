// The indenter on any bytes: the pass, streamed in pieces, gives exactly what the byte-by-byte
// statement of the rules gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../indent_reference.hpp"
#include "indent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    std::string streamed;
    const bool finished = veycall::indentChunks(reply, [&](std::string_view piece) {
        if (piece.size() > veycall::IndentOut::kIndentChunk) std::abort();
        streamed.append(piece);
        return true;
    });
    if (!finished || streamed != veycall::indentByteByByte(reply)) std::abort();
    return 0;
}
