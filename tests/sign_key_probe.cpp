// Writes the configured signing texts in hexadecimal, one per line, for sign_keys_test.sh.
#include <cstdio>

#include "build_config.hpp"

int main() {
    for (std::string_view key : {veycall::build::kVeyipkSignKey, veycall::build::kUpgradeSignKey}) {
        for (unsigned char c : key) std::printf("%02x", c);
        std::printf("\n");
    }
}
