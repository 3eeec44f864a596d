#include "services.hpp"

#include <nlohmann/json.hpp>

namespace veycall::stub {
namespace {

// Members keep the order in which they are written, "result" first.
using json = nlohmann::ordered_json;

constexpr std::int64_t kMagicWindow = 30;

Answer reply(unsigned status, json body) { return {status, body.dump()}; }
Answer ok(const json& body) {
    json out = {{"result", 0}};
    for (const auto& [name, value] : body.items()) out[name] = value;
    return reply(200, std::move(out));
}
Answer error(unsigned status, std::string message) {
    return reply(status, {{"result", 1}, {"msg", std::move(message)}});
}

// Compares every byte, so the time taken does not tell how much of a guess was right.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

bool magicValid(Target target, std::string_view magic, std::int64_t now) {
    bool valid = false;
    for (std::int64_t second = now - kMagicWindow; second <= now + kMagicWindow; ++second) {
        valid |= sameText(magic, calcSign(target, second));
    }
    return valid;
}

json packageList(const State& state) {
    json list = json::array();
    for (const auto& [name, package] : state.installed) {
        list.push_back({{"name", name}, {"version", package.version}, {"state", package.running ? "running" : "stopped"}});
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
    const std::size_t first = file.find('_');
    if (first == 0 || first == std::string_view::npos) return {};
    const std::size_t second = file.find('_', first + 1);
    return {std::string(file.substr(0, first)), std::string(file.substr(first + 1, second - first - 1))};
}

Answer install(State& state, const std::string& name, const std::string& version) {
    if (state.blacklist.contains(name)) return error(409, "package " + name + " is on the black list");
    if (state.installed.contains(name)) return error(409, "package " + name + " is already installed");
    state.installed[name] = {version, false};
    return ok({{"msg", "installed " + name}, {"package", {{"name", name}, {"version", version}, {"state", "stopped"}}}});
}

Answer packageManager(State& state, std::string_view path, const json& request) {
    std::string package;
    auto needPackage = [&]() -> bool {
        const auto member = request.find("package");
        if (member == request.end() || !member->is_string()) return false;
        package = member->get<std::string>();
        return true;
    };
    static const std::set<std::string_view> kWithoutPackage = {"/veyipkSvr/list", "/veyipkSvr/update",
                                                              "/veyipkSvr/blacklistShow", "/veyipkSvr/blacklistClear"};
    static const std::set<std::string_view> kWithPackage = {
        "/veyipkSvr/ipkInfo",      "/veyipkSvr/install",      "/veyipkSvr/installUrl", "/veyipkSvr/uninstall",
        "/veyipkSvr/blacklistAdd", "/veyipkSvr/blacklistDel", "/veyipkSvr/start",      "/veyipkSvr/stop"};
    if (kWithPackage.contains(path)) {
        if (!needPackage()) return error(400, "member \"package\" (a string) is missing");
    } else if (!kWithoutPackage.contains(path)) {
        return error(404, "no such path");
    }

    if (path == "/veyipkSvr/list") return ok({{"packages", packageList(state)}});
    if (path == "/veyipkSvr/update") {
        return ok({{"msg", "package repository updated"}, {"available", state.catalogue.size()}});
    }
    if (path == "/veyipkSvr/ipkInfo") {
        const auto available = state.catalogue.find(package);
        const auto installed = state.installed.find(package);
        if (available == state.catalogue.end() && installed == state.installed.end()) {
            return error(404, "no package " + package);
        }
        json info = {{"name", package}, {"installed", installed != state.installed.end()}};
        if (available != state.catalogue.end()) info["available"] = available->second;
        if (installed != state.installed.end()) {
            info["version"] = installed->second.version;
            info["state"] = installed->second.running ? "running" : "stopped";
        }
        info["blacklisted"] = state.blacklist.contains(package);
        return ok({{"package", info}});
    }
    if (path == "/veyipkSvr/install") {
        const auto available = state.catalogue.find(package);
        if (available == state.catalogue.end()) return error(404, "no package " + package + " in the repository");
        return install(state, package, available->second);
    }
    if (path == "/veyipkSvr/installUrl") {
        const auto [name, version] = ipkFileName(package);
        if (name.empty()) return error(400, "not an ipk file: " + package);
        return install(state, name, version);
    }
    if (path == "/veyipkSvr/uninstall") {
        if (state.installed.erase(package) == 0) return error(404, "package " + package + " is not installed");
        return ok({{"msg", "uninstalled " + package}});
    }
    if (path == "/veyipkSvr/blacklistShow") return ok({{"blacklist", state.blacklist}});
    if (path == "/veyipkSvr/blacklistAdd") {
        state.blacklist.insert(package);
        return ok({{"blacklist", state.blacklist}});
    }
    if (path == "/veyipkSvr/blacklistDel") {
        if (state.blacklist.erase(package) == 0) return error(404, "package " + package + " is not on the black list");
        return ok({{"blacklist", state.blacklist}});
    }
    if (path == "/veyipkSvr/blacklistClear") {
        state.blacklist.clear();
        return ok({{"blacklist", state.blacklist}});
    }
    if (path == "/veyipkSvr/start" || path == "/veyipkSvr/stop") {
        const auto installed = state.installed.find(package);
        if (installed == state.installed.end()) return error(404, "package " + package + " is not installed");
        installed->second.running = path == "/veyipkSvr/start";
        return ok({{"package", {{"name", package}, {"state", installed->second.running ? "running" : "stopped"}}}});
    }
    return error(404, "no such path");
}

Answer upgrade(State& state, std::string_view path, const json& request) {
    auto text = [&](const char* name) -> const json* {
        const auto member = request.find(name);
        return member != request.end() && member->is_string() ? &*member : nullptr;
    };
    if (path == "/upgSvr/probeServer") return ok({{"msg", "upgrade repository updated"}});
    if (path == "/upgSvr/getStatus") {
        return ok({{"status", "idle"}, {"packages", {{{"name", "kernel"}, {"version", "5.10.0"}, {"upgradable", true}},
                                                     {{"name", "rootfs"}, {"version", "2.3.1"}, {"upgradable", false}}}}});
    }
    if (path == "/upgSvr/getDetail") {
        return ok({{"packages", {{{"name", "kernel"}, {"version", "5.10.0"}, {"latest", "5.10.1"}, {"size", 4194304}},
                                 {{"name", "rootfs"}, {"version", "2.3.1"}, {"latest", "2.3.1"}, {"size", 16777216}}}}});
    }
    if (path == "/upgSvr/install" || path == "/upgSvr/installLocal") {
        const json* package = text("package");
        if (package == nullptr) return error(400, "member \"package\" (a string) is missing");
        return ok({{"msg", "upgrade of " + package->get<std::string>() + " scheduled"}});
    }
    if (path == "/upgSvr/getTime") return ok({{"hour", state.hour}, {"minute", state.minute}});
    if (path == "/upgSvr/setTime") {
        const auto hour = request.find("hour");
        if (hour == request.end() || !hour->is_number_integer()) return error(400, "member \"hour\" (an integer) is missing");
        const auto minute = request.find("minute");
        if (minute != request.end() && !minute->is_number_integer()) return error(400, "member \"minute\" is not an integer");
        const std::int64_t h = hour->get<std::int64_t>();
        const std::int64_t m = minute == request.end() ? 0 : minute->get<std::int64_t>();
        if (h < 0 || h > 23) return error(400, "hour must be 0 to 23");
        if (m < 0 || m > 59) return error(400, "minute must be 0 to 59");
        state.hour = h;
        state.minute = m;
        return ok({{"hour", h}, {"minute", m}});
    }
    if (path == "/upgSvr/triggerTimer") return ok({{"msg", "all timers expired"}});
    if (path == "/upgSvr/reloadZlog") {
        const json* file = text("file");
        if (file == nullptr) return error(400, "member \"file\" (a string) is missing");
        // The stand-in does not read the file: a request cannot make it open anything.
        return ok({{"msg", "zlog configuration reloaded"}, {"file", *file}});
    }
    return error(404, "no such path");
}

}  // namespace

State initialState() {
    State state;
    state.catalogue = {{"plugin-qos", "1.0.0"}, {"plugin-vpn", "2.1.0"}, {"plugin-dns", "1.2.3"}, {"plugin-ntp", "0.9.1"}};
    return state;
}

Answer answer(State& state, Target target, std::string_view path, std::string_view body, std::int64_t now) {
    const json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object()) return error(400, "the body is not a JSON object");
    const auto magic = request.find("magic");
    if (magic == request.end() || !magic->is_string()) return error(400, "member \"magic\" (a string) is missing");
    if (!magicValid(target, magic->get<std::string>(), now)) return error(403, "bad magic");
    return target == Target::upgrade ? upgrade(state, path, request) : packageManager(state, path, request);
}

}  // namespace veycall::stub
