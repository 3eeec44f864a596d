/*
 * Masks a copy of the text, one stored magic after another.
 */
#include "mask.hpp"

#include <algorithm>

#include "text.hpp"

namespace veycall {

std::string Mask::masked(std::string_view text) const {
    std::string copy(text);
    for (const std::string& magic : magics_) maskMagic(copy, magic);
    return copy;
}

void maskMagic(std::string& text, std::string_view magic) {
    std::string folded(text.size(), ' ');
    std::transform(text.begin(), text.end(), folded.begin(), asciiLower);
    // The search runs on the folded copy while text is changed; equal lengths keep each offset
    // valid in both.
    for (std::size_t at = 0; (at = folded.find(magic, at)) != std::string::npos; at += magic.size()) {
        text.replace(at, magic.size(), magic.size(), '*');
    }
}

}  // namespace veycall
