#include "services.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include <nlohmann/json.hpp>

namespace veycall::stub {
namespace {

// Members keep the order in which they are written, "result" first.
using json = nlohmann::ordered_json;

// Seconds accepted on either side of the service's clock, both ends included. With the clock 60
// seconds ahead, a magic made for the client's own second falls outside and gets a 403.
constexpr std::int64_t kMagicWindow = 30;

Answer reply(unsigned status, json body) { return {status, body.dump()}; }
// Copies the members behind "result", so {"msg": "x"} goes out as {"result":0,"msg":"x"}. Callers
// pass braced lists of pairs, which nlohmann::json reads as an object when every element is a pair
// that starts with a string.
Answer ok(const json& body) {
    json out = {{"result", 0}};
    for (const auto& [name, value] : body.items()) out[name] = value;
    return reply(200, std::move(out));
}
Answer error(unsigned status, std::string message) {
    return reply(status, {{"result", 1}, {"msg", std::move(message)}});
}

// A magic does not say which second it was made for, so each second of the window is signed and
// compared: for now = 1000 those from 970 to 1030, 61 in all. A wrong magic costs all 61.
bool magicValid(Target target, std::string_view magic, std::int64_t now) {
    for (std::int64_t second = now - kMagicWindow; second <= now + kMagicWindow; ++second) {
        if (magic == calcSign(target, second)) return true;
    }
    return false;
}

std::string stateName(bool running) { return running ? "running" : "stopped"; }

json packageList(const State& state) {
    json list = json::array();
    for (const auto& [name, package] : state.installed) {
        list.push_back({{"name", name}, {"version", package.version}, {"state", stateName(package.running)}});
    }
    return list;
}

// "plugin-qos_1.0.0_tarvoarm64.ipk" (after any directories) gives name and version; empty name
// when the text is not an ipk file name.
std::pair<std::string, std::string> ipkFileName(std::string_view location) {
    const std::size_t slash = location.rfind('/');
    std::string_view file = slash == std::string_view::npos ? location : location.substr(slash + 1);
    if (!file.ends_with(".ipk")) return {};
    file.remove_suffix(4);
    // For "plugin-qos_1.0.0_tarvoarm64" the marks are at 10 and 16, so the name is the first 10
    // characters and the version the 5 from index 11. A name must stand before the first mark.
    const std::size_t first = file.find('_');
    if (first == 0 || first == std::string_view::npos) return {};
    const std::size_t second = file.find('_', first + 1);
    // Without a second mark the count is huge and substr stops at the end of the text: "a_1.0.ipk"
    // gives "a" and "1.0".
    return {std::string(file.substr(0, first)), std::string(file.substr(first + 1, second - first - 1))};
}

// Shared by install and installUrl, which differ only in where the version comes from. The black
// list is tested first, so a package both listed and installed is refused as listed. A refusal
// changes nothing.
Answer installAs(State& state, const std::string& name, const std::string& version) {
    if (state.blacklist.contains(name)) return error(409, "package " + name + " is on the black list");
    if (state.installed.contains(name)) return error(409, "package " + name + " is already installed");
    state.installed[name] = {version, state.installRunning};
    return ok({{"msg", "installed " + name},
               {"package", {{"name", name}, {"version", version}, {"state", stateName(state.installRunning)}}}});
}

// Package-manager routes. `arg` is the request's "package" where the route takes one.
Answer list(State& state, const std::string&, const json&) { return ok({{"packages", packageList(state)}}); }

Answer update(State& state, const std::string&, const json&) {
    return ok({{"msg", "package repository updated"}, {"available", state.catalogue.size()}});
}

// A package is known when it is in the catalogue or installed; being on the black list alone still
// gives a 404. "available" appears only for catalogue packages, "version" and "state" only for
// installed ones.
Answer info(State& state, const std::string& package, const json&) {
    const auto available = state.catalogue.find(package);
    const auto installed = state.installed.find(package);
    if (available == state.catalogue.end() && installed == state.installed.end()) {
        return error(404, "no package " + package);
    }
    json info = {{"name", package}, {"installed", installed != state.installed.end()}};
    if (available != state.catalogue.end()) info["available"] = available->second;
    if (installed != state.installed.end()) {
        info["version"] = installed->second.version;
        info["state"] = stateName(installed->second.running);
    }
    info["blacklisted"] = state.blacklist.contains(package);
    return ok({{"package", info}});
}

Answer install(State& state, const std::string& package, const json&) {
    const auto available = state.catalogue.find(package);
    if (available == state.catalogue.end()) return error(404, "no package " + package + " in the repository");
    return installAs(state, package, available->second);
}

// Only the text of the location is used: name and version come from the file name. The package
// need not be in the catalogue, unlike with install.
Answer installUrl(State& state, const std::string& location, const json&) {
    const auto [name, version] = ipkFileName(location);
    if (name.empty()) return error(400, "not an ipk file: " + location);
    return installAs(state, name, version);
}

Answer uninstall(State& state, const std::string& package, const json&) {
    // erase returns how many entries it removed, so one call both tests and removes. Catalogue and
    // black list stay as they are.
    if (state.installed.erase(package) == 0) return error(404, "package " + package + " is not installed");
    return ok({{"msg", "uninstalled " + package}});
}

Answer blacklistShow(State& state, const std::string&, const json&) { return ok({{"blacklist", state.blacklist}}); }

// Takes any name, known or not. A package already installed stays installed and can still be
// started; only later installs are refused.
Answer blacklistAdd(State& state, const std::string& package, const json&) {
    state.blacklist.insert(package);
    return ok({{"blacklist", state.blacklist}});
}

Answer blacklistDel(State& state, const std::string& package, const json&) {
    if (state.blacklist.erase(package) == 0) return error(404, "package " + package + " is not on the black list");
    return ok({{"blacklist", state.blacklist}});
}

// Succeeds on an empty list too, whereas blacklistDel answers 404 for a name that is not there.
Answer blacklistClear(State& state, const std::string&, const json&) {
    state.blacklist.clear();
    return ok({{"blacklist", state.blacklist}});
}

// Setting the state a package already has is no error: starting a running package answers 200
// again.
Answer setRunning(State& state, const std::string& package, bool running) {
    const auto installed = state.installed.find(package);
    if (installed == state.installed.end()) return error(404, "package " + package + " is not installed");
    installed->second.running = running;
    return ok({{"package", {{"name", package}, {"state", stateName(running)}}}});
}
Answer start(State& state, const std::string& package, const json&) { return setRunning(state, package, true); }
Answer stop(State& state, const std::string& package, const json&) { return setRunning(state, package, false); }

// Upgrade routes. An install ends at once: the package is then at its new version.
std::string newer(std::string version) {
    // One more in the last number, in decimal digits: 5.10.1 -> 5.10.2, 1.9 -> 1.10; a version
    // that does not end in a digit gets ".1".
    if (version.empty() || version.back() < '0' || version.back() > '9') return version + ".1";
    // Walks back over the trailing nines, turning each to 0, and leaves at on the first of them.
    // 1.19 becomes 1.10 with at = 3, then the 1 before it goes up: 1.20.
    std::size_t at = version.size();
    while (at > 0 && version[at - 1] == '9') version[--at] = '0';
    if (at > 0 && version[at - 1] >= '0' && version[at - 1] <= '8') {
        ++version[at - 1];
    } else {
        // No digit is left to take the carry, so the number grows by one place: 1.9 has become 1.0
        // with at = 2, and the inserted 1 makes 1.10. In the same way 99 gives 100.
        version.insert(at, 1, '1');
    }
    return version;
}

Answer probeServer(State& state, const std::string&, const json&) {
    // Moves only latest, so rootfs, which starts up to date at 2.3.1, becomes upgradable to 2.3.2.
    // The probed flag keeps later probes from raising it again.
    if (state.newerAfterProbe && !state.probed) {
        for (auto& [name, package] : state.firmware) package.latest = newer(package.latest);
    }
    state.probed = true;
    return ok({{"msg", "upgrade repository updated"}});
}

// The versions are compared as text for equality, so a package counts as upgradable whenever the
// two differ.
Answer getStatus(State& state, const std::string&, const json&) {
    json packages = json::array();
    for (const auto& [name, package] : state.firmware) {
        packages.push_back(
            {{"name", name}, {"version", package.version}, {"upgradable", package.version != package.latest}});
    }
    return ok({{"status", state.upgradeUnderWay ? "upgrading" : "idle"}, {"packages", packages}});
}

Answer getDetail(State& state, const std::string&, const json&) {
    json packages = json::array();
    for (const auto& [name, package] : state.firmware) {
        packages.push_back(
            {{"name", name}, {"version", package.version}, {"latest", package.latest}, {"size", package.size}});
    }
    return ok({{"packages", packages}});
}

// The refusal must come before the lookup, because operator[] adds an entry for a name it does not
// find, and a refused install would then leave one behind.
Answer upgradeTo(State& state, const std::string& name, const std::string& version) {
    if (state.upgradeUnderWay) return error(409, "an upgrade is under way");
    Firmware& package = state.firmware[name];
    // True for a package that installLocal has just added. Its latest version becomes the one
    // installed, so getStatus does not call it upgradable.
    if (package.latest.empty()) package.latest = version;
    package.version = version;
    return ok({{"msg", name + " upgraded to " + version}});
}

// Takes only names already in the firmware list and brings them to latest. A package already there
// is accepted and stays at its version.
Answer installUpgrade(State& state, const std::string& package, const json&) {
    const auto found = state.firmware.find(package);
    if (found == state.firmware.end()) return error(404, "no package " + package + " on the upgrade server");
    return upgradeTo(state, package, found->second.latest);
}

Answer installLocal(State& state, const std::string& location, const json&) {
    const auto [name, version] = ipkFileName(location);
    if (name.empty()) return error(400, "not an ipk file: " + location);
    if (!state.localFiles.empty() && !std::ifstream(state.localFiles + "/" + location, std::ios::binary)) {
        return error(404, "no file " + location);
    }
    return upgradeTo(state, name, version);
}

Answer getTime(State& state, const std::string&, const json&) {
    return ok({{"hour", state.hour}, {"minute", state.minute}});
}

// Reads its numbers from the request itself, since a route can name only one member and that one
// must be a string. Both values are checked before either is stored, so a refused request leaves
// the old time whole.
Answer setTime(State& state, const std::string&, const json& request) {
    const auto hour = request.find("hour");
    // A JSON number with a fraction part, such as 5.0, and a quoted "5" are both refused here.
    if (hour == request.end() || !hour->is_number_integer())
        return error(400, "member \"hour\" (an integer) is missing");
    const auto minute = request.find("minute");
    if (minute != request.end() && !minute->is_number_integer())
        return error(400, "member \"minute\" is not an integer");
    const std::int64_t h = hour->get<std::int64_t>();
    // A missing minute means the full hour: hour 4 alone sets 4:00, whatever minute was stored
    // before.
    const std::int64_t m = minute == request.end() ? 0 : minute->get<std::int64_t>();
    if (h < 0 || h > 23) return error(400, "hour must be 0 to 23");
    if (m < 0 || m > 59) return error(400, "minute must be 0 to 59");
    state.hour = h;
    state.minute = m;
    return ok({{"hour", h}, {"minute", m}});
}

Answer triggerTimer(State&, const std::string&, const json&) { return ok({{"msg", "all timers expired"}}); }

// The stand-in does not read the file: a request cannot make it open anything.
Answer reloadZlog(State&, const std::string& file, const json&) {
    return ok({{"msg", "zlog configuration reloaded"}, {"file", file}});
}

// A new command needs a handler of this signature and one entry in kRoutes. The target is part of
// the key, so a path asked for on the other service's port gets a 404.
struct Route {
    Target target;
    std::string_view path;
    std::string_view member;  // a string member the request must carry, handed to handle; or none
    Answer (*handle)(State& state, const std::string& member, const json& request);
};

// Invariant: (target, path) is unique.
constexpr std::array kRoutes = {
    Route{Target::veyipk, "/veyipkSvr/list", "", list},
    Route{Target::veyipk, "/veyipkSvr/ipkInfo", "package", info},
    Route{Target::veyipk, "/veyipkSvr/update", "", update},
    Route{Target::veyipk, "/veyipkSvr/install", "package", install},
    Route{Target::veyipk, "/veyipkSvr/installUrl", "package", installUrl},
    Route{Target::veyipk, "/veyipkSvr/uninstall", "package", uninstall},
    Route{Target::veyipk, "/veyipkSvr/blacklistShow", "", blacklistShow},
    Route{Target::veyipk, "/veyipkSvr/blacklistAdd", "package", blacklistAdd},
    Route{Target::veyipk, "/veyipkSvr/blacklistDel", "package", blacklistDel},
    Route{Target::veyipk, "/veyipkSvr/blacklistClear", "", blacklistClear},
    Route{Target::veyipk, "/veyipkSvr/start", "package", start},
    Route{Target::veyipk, "/veyipkSvr/stop", "package", stop},
    Route{Target::upgrade, "/upgSvr/probeServer", "", probeServer},
    Route{Target::upgrade, "/upgSvr/getStatus", "", getStatus},
    Route{Target::upgrade, "/upgSvr/getDetail", "", getDetail},
    Route{Target::upgrade, "/upgSvr/install", "package", installUpgrade},
    Route{Target::upgrade, "/upgSvr/installLocal", "package", installLocal},
    Route{Target::upgrade, "/upgSvr/getTime", "", getTime},
    Route{Target::upgrade, "/upgSvr/setTime", "", setTime},
    Route{Target::upgrade, "/upgSvr/triggerTimer", "", triggerTimer},
    Route{Target::upgrade, "/upgSvr/reloadZlog", "file", reloadZlog},
};

}  // namespace

State initialState() {
    State state;
    state.catalogue = {
        {"plugin-qos", "1.0.0"}, {"plugin-vpn", "2.1.0"}, {"plugin-dns", "1.2.3"}, {"plugin-ntp", "0.9.1"}};
    // The two versions of kernel differ, so it can be upgraded from the start; those of rootfs are
    // equal, so it cannot.
    state.firmware = {{"kernel", {"5.10.0", "5.10.1", 4194304}}, {"rootfs", {"2.3.1", "2.3.1", 16777216}}};
    return state;
}

// The checks run from the path to the body, the magic and the member, and the first to fail
// decides the status: an unknown path gives 404 even with a bad magic. No handler runs before the
// magic is accepted. The time is passed in, so the caller decides which clock counts.
Answer answer(State& state, Target target, std::string_view path, std::string_view body, std::int64_t now) {
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(),
                                    [&](const Route& r) { return r.target == target && r.path == path; });
    if (route == kRoutes.end()) return error(404, "no such path");
    // With exceptions off, a body that does not parse comes back as a discarded value; an empty
    // body is one such case.
    const json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object()) return error(400, "the body is not a JSON object");
    const auto magic = request.find("magic");
    if (magic == request.end() || !magic->is_string()) return error(400, "member \"magic\" (a string) is missing");
    if (!magicValid(target, magic->get<std::string>(), now)) return error(403, "bad magic");
    // Stays empty for routes that name no member. Where one is named it must be present as a
    // string, but may be empty; the handler then deals with the empty name.
    std::string member;
    if (!route->member.empty()) {
        const auto found = request.find(std::string(route->member));
        if (found == request.end() || !found->is_string()) {
            return error(400, "member \"" + std::string(route->member) + "\" (a string) is missing");
        }
        member = found->get<std::string>();
    }
    return route->handle(state, member, request);
}

}  // namespace veycall::stub
