// The stand-in services' behaviour, apart from the network: one state per run, and one function
// that answers a request (path and body) with an HTTP status and a compact JSON reply.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "service_client.hpp"

namespace veycall::stub {

struct Installed {
    std::string version;
    bool running = false;
};

// A package of the upgrade service: the version installed and the latest that its server has.
struct Firmware {
    std::string version;
    std::string latest;
    std::int64_t size = 0;
};

struct State {
    // Packages the package-manager service can install: name -> version.
    std::map<std::string, std::string> catalogue;
    std::map<std::string, Installed> installed;
    std::set<std::string> blacklist;
    bool installRunning = false;  // an install leaves the package running
    // The upgrade service's packages, its auto-upgrade time, and how its upgrades go.
    std::map<std::string, Firmware> firmware;
    std::int64_t hour = 3;
    std::int64_t minute = 0;
    bool upgradeUnderWay = false;  // get_status says an upgrade is under way, and install refuses
    bool newerAfterProbe = false;  // the first probe_server brings a newer version of every package
    bool probed = false;
    // Where install_local reads its file, as the device's root: empty, it reads none.
    std::string localFiles;
};

// A state with a small catalogue and nothing installed.
State initialState();

struct Answer {
    unsigned status;
    std::string body;  // compact JSON
};

// Answers one POST to path on the service of target. A magic is accepted when it is the magic of
// that target for a second within 30 s of now.
Answer answer(State& state, Target target, std::string_view path, std::string_view body, std::int64_t now);

}  // namespace veycall::stub
