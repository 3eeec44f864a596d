// Upgrade-service commands ("-u"): the upgrade target's command table, its handlers, and the
// decoding of the set_time argument.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands.hpp"

namespace veycall {

// The upgrade target's commands. Rows that take an argument send it as "package", except
// reload_zlog ("file") and set_time (decoded into "hour" and "minute").
extern const std::array<Command, 9> kUpgradeCommands;

// The auto-upgrade time given to set_time. The presets lie outside any real hour and minute;
// Minute == -1 means that no minute is sent.
struct ParamSetTime {
    std::int64_t Hour = 100;
    std::int64_t Minute = -1;
};

// Decodes text (one JSON object or null) into param; members "hour" and "minute" in any letter
// case, the later of two wins, null keeps the field, other members are ignored. Returns false,
// leaving param untouched, for anything else, and then says why in *why when why is given: not
// valid JSON; not a JSON object; "hour" (or "minute") is not an integer, and what it is instead;
// text after the object.
bool decodeSetTime(std::string_view text, ParamSetTime& param, std::string* why = nullptr);

int probe_server(const Call& call, std::string_view);
int get_status(const Call& call, std::string_view);
int get_detail(const Call& call, std::string_view);
int install_upgrade(const Call& call, std::string_view package);
int install_local(const Call& call, std::string_view url);
int get_time(const Call& call, std::string_view);
int set_time(const Call& call, std::string_view json);
int trigger_timer(const Call& call, std::string_view);
int reload_zlog(const Call& call, std::string_view file);

}  // namespace veycall
