#include "indent.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace veycall {
namespace {

// Every step of the pass (one special byte with its line breaks and up to 32 blanks of
// indentation, or eight ordinary bytes) writes less than this, so the pass checks for room once
// per step and may store a little past its logical end.
constexpr std::size_t kRoom = 128;

bool isSpecial(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ','; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
constexpr std::uint64_t kBlanks8 = ' ' * kOnes;

// The high bit of each byte of word that is zero, and no other bit.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The high bit of each byte of word that is "{", "}", "[", "]" or ",". With bit 5 cleared,
// "{" and "[" both read 0x5b, "}" and "]" both 0x5d; no other byte reads either.
constexpr std::uint64_t specialBytes(std::uint64_t word) {
    const std::uint64_t folded = word & ~(0x20 * kOnes);
    return zeroBytes(folded ^ (0x5b * kOnes)) | zeroBytes(folded ^ (0x5d * kOnes)) |
           zeroBytes(word ^ (',' * kOnes));
}

// Words are read from memory in the machine's byte order; these helpers speak of memory order.
// The index of the first marked byte of mask (mask is not zero).
std::size_t firstMarked(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
    }
}
// The byte of word at index k.
char byteAt(std::uint64_t word, std::size_t k) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<char>(word >> (8 * k));
    } else {
        return static_cast<char>(word >> (56 - 8 * k));
    }
}
// mask without its first marked byte.
std::uint64_t withoutFirst(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return mask & (mask - 1);
    } else {
        return mask & ~(std::uint64_t{1} << (63 - std::countl_zero(mask)));
    }
}
// word moved so that its byte at index k comes first.
std::uint64_t from(std::uint64_t word, std::size_t k) {
    if constexpr (std::endian::native == std::endian::little) {
        return word >> (8 * k);
    } else {
        return word << (8 * k);
    }
}

// The output of the pass goes into buffer, which is kept at least kRoom bytes longer than what
// it holds; drain(used) is called when less room is left and returns how many bytes the buffer
// holds afterwards (it has made room again).
//
// The input is taken eight bytes at a time: the word is stored to the output whole, and each
// special byte in it is handled where it stands, after which the rest of the word is stored again
// behind the special byte's output. Ordinary bytes are thus copied in bulk, and finding the next
// special byte never waits for the handling of the previous one.
template <typename Drain>
std::size_t indentWith(std::string_view reply, std::string& buffer, std::size_t used, Drain drain) {
    const char* const begin = reply.data();
    const char* const end = begin + reply.size();
    const char* p = begin;
    char* o = buffer.data() + used;
    char* limit = buffer.data() + buffer.size() - kRoom;
    auto makeRoom = [&] {
        if (o > limit) {
            used = drain(static_cast<std::size_t>(o - buffer.data()));
            o = buffer.data() + used;
            limit = buffer.data() + buffer.size() - kRoom;
        }
    };
    long depth = 0;
    // Blanks go out 32 at a time; stores past the indentation are overwritten later.
    auto blanks32 = [&] {
        for (int i = 0; i < 4; ++i) std::memcpy(o + 8 * i, &kBlanks8, 8);
    };
    auto indent = [&] {
        if (depth <= 0) return;
        auto blanks = static_cast<std::size_t>(depth) * 4;
        while (blanks > 32) {
            blanks32();
            o += 32;
            blanks -= 32;
            makeRoom();
        }
        blanks32();
        o += blanks;
    };
    const char* afterClose = nullptr;  // the position right after the latest closing bracket
    auto special = [&](const char* at, char c) __attribute__((always_inline)) {
        makeRoom();
        if (c == '{' || c == '[') {
            *o++ = c;
            ++depth;
            *o++ = '\n';
            indent();
        } else if (c == ',') {
            *o++ = c;
            if (at != afterClose) {
                *o++ = '\n';
                indent();
            }
        } else {  // a closing bracket
            if (at != begin && at != afterClose) *o++ = '\n';
            --depth;
            indent();
            *o++ = c;
            if (at + 1 < end && at[1] != ',') *o++ = '\n';
            afterClose = at + 1;
        }
    };

    for (; end - p >= 8; p += 8) {
        makeRoom();
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        std::memcpy(o, &word, 8);
        std::uint64_t mask = specialBytes(word);
        std::size_t done = 0;  // bytes of the word already in the output
        while (mask != 0) {
            const std::size_t k = firstMarked(mask);
            o += k - done;
            special(p + k, byteAt(word, k));
            done = k + 1;
            mask = withoutFirst(mask);
            const std::uint64_t rest = from(word, done % 8);
            std::memcpy(o, &rest, 8);
        }
        o += 8 - done;
    }
    for (; p < end; ++p) {
        if (isSpecial(*p)) {
            special(p, *p);
        } else {
            makeRoom();
            *o++ = *p;
        }
    }
    return static_cast<std::size_t>(o - buffer.data());
}

}  // namespace

void indentLevel(std::string& out, int depth) {
    if (depth > 0) out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

void indentInto(std::string_view reply, std::string& out,
                const std::function<void(std::string_view)>& write) {
    std::size_t used = out.size();
    if (!write) {
        // One growing string: start from a size that fits most replies, double when full.
        out.resize(used + reply.size() + reply.size() / 2 + 2 * kRoom);
        used = indentWith(reply, out, used, [&](std::size_t filled) {
            out.resize(2 * out.size());
            return filled;
        });
    } else {
        // A small reply gets a small buffer: every page touched costs a fault.
        out.resize(std::max(used, std::min(kIndentChunk, 2 * reply.size())) + kRoom);
        used = indentWith(reply, out, used, [&](std::size_t filled) {
            write(std::string_view(out.data(), filled));
            return std::size_t{0};
        });
    }
    out.resize(used);
}

std::string indentStr(std::string_view reply) {
    std::string out;
    indentInto(reply, out, nullptr);
    return out;
}

}  // namespace veycall
