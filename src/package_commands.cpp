/*
 * Ties each command word of the package manager to a service path and to the handler that makes
 * its call. A handler adds only the request's own fields: none for the rows marked false, one
 * "package" field for the rows marked true. Several handlers, such as install and uninstall, have
 * the same body, so what sets their requests apart has to come in with call, not from the handler.
 */
#include "package_commands.hpp"

namespace veycall {

// Invariants: words are unique within the table; rows that take an argument send it as "package".
const std::array<Command, 12> kPackageCommands{{
    {"list", kListPath, false, list},
    {"info", "/veyipkSvr/ipkInfo", true, info, "pkg"},
    {"update", "/veyipkSvr/update", false, update},
    {"install", "/veyipkSvr/install", true, install, "pkg"},
    {"installurl", "/veyipkSvr/installUrl", true, installUrl, "URL"},
    {"uninstall", "/veyipkSvr/uninstall", true, uninstall, "pkg"},
    {"blacklistshow", "/veyipkSvr/blacklistShow", false, blacklistShow},
    {"blacklistadd", "/veyipkSvr/blacklistAdd", true, blacklistAdd, "pkg"},
    {"blacklistdel", "/veyipkSvr/blacklistDel", true, blacklistDel, "pkg"},
    {"blacklistclear", "/veyipkSvr/blacklistClear", false, blacklistClear},
    {"start", "/veyipkSvr/start", true, start, "pkg"},
    {"stop", "/veyipkSvr/stop", true, stop, "pkg"},
}};

// The unnamed second parameter gives handlers without an argument the same signature as the rest,
// so one table can hold them all; whatever is passed there is dropped.
int list(const Call& call, std::string_view) { return callService(call, {}); }
int info(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
int update(const Call& call, std::string_view) { return callService(call, {}); }
int install(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
// The URL goes out under the "package" key too; "URL" in its row is not used as a field name here.
int installUrl(const Call& call, std::string_view url) { return callService(call, {{"package", url}}); }
int uninstall(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
int blacklistShow(const Call& call, std::string_view) { return callService(call, {}); }
int blacklistAdd(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
int blacklistDel(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
int blacklistClear(const Call& call, std::string_view) { return callService(call, {}); }
int start(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }
int stop(const Call& call, std::string_view package) { return callService(call, {{"package", package}}); }

}  // namespace veycall
