// The upgrade command set_time: the decoding of its argument, and its handler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands.hpp"

namespace veycall {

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

// set_time's handler: sends "hour", and "minute" unless it is -1, from the decoded argument; refuses
// an argument that does not decode with "input error" (status 1), sending nothing.
int setTime(const Call& call);

}  // namespace veycall
