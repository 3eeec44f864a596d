// The two services: which one a command is for, and what the program knows of each.
#pragma once

#include <string_view>

#include "build_config.hpp"

namespace veycall {

// The package-manager service (the default) or the upgrade service.
enum class Target { veyipk, upgrade };

inline constexpr int kVeyipkPort = 9999;
inline constexpr int kUpgradePort = 8899;

struct Service {
    Target target;
    std::string_view name;       // how report lines name it
    int defaultPort;             // its port when -p is not given
    std::string_view setupWord;  // the command that the set-up check sends, one that changes nothing
    std::string_view signKey;    // its signing text
    std::string_view setting;    // the build setting of that text
    std::string_view what;       // in words
};

inline constexpr Service kVeyipk{Target::veyipk,
                                 "veyipk",
                                 kVeyipkPort,
                                 "list",
                                 build::kVeyipkSignKey,
                                 "VEYCALL_VEYIPK_SIGN_KEY",
                                 "the package-manager service"};
inline constexpr Service kUpgrade{
    Target::upgrade,      "upgrade", kUpgradePort, "get_time", build::kUpgradeSignKey, "VEYCALL_UPGRADE_SIGN_KEY",
    "the upgrade service"};

// The service of target.
constexpr const Service& serviceOf(Target target) { return target == Target::upgrade ? kUpgrade : kVeyipk; }

}  // namespace veycall
