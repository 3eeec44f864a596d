// The package-manager target's command table ("veyipk", the default) and its handlers.
#pragma once

#include <array>
#include <string_view>

#include "commands.hpp"

namespace veycall {

// The package-manager target's commands. Each handler sends "magic", and "package" holding the
// argument when the row takes one.
extern const std::array<Command, 12> kPackageCommands;

int list(const Call& call, std::string_view);
int info(const Call& call, std::string_view package);
int update(const Call& call, std::string_view);
int install(const Call& call, std::string_view package);
int installUrl(const Call& call, std::string_view url);
int uninstall(const Call& call, std::string_view package);
int blacklistShow(const Call& call, std::string_view);
int blacklistAdd(const Call& call, std::string_view package);
int blacklistDel(const Call& call, std::string_view package);
int blacklistClear(const Call& call, std::string_view);
int start(const Call& call, std::string_view package);
int stop(const Call& call, std::string_view package);

}  // namespace veycall
