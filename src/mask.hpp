// The magics of a run, and outside text with every one of them masked: a reply may guess a magic
// that the run signs, and nothing the run writes of its own shows one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veycall {

class Mask {
public:
    // Masks magic (lowercase hexadecimal) from now on, in any letter case.
    void add(std::string magic) { magics_.push_back(std::move(magic)); }
    // text with every magic masked with '*'.
    std::string masked(std::string_view text) const;

private:
    std::vector<std::string> magics_;
};

// Masks every copy of magic (lowercase hexadecimal) in text with '*', in any letter case.
void maskMagic(std::string& text, std::string_view magic);

}  // namespace veycall
