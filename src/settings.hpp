// The settings of a run: the front end's run owns them, the option parser writes them once, and
// the front end (dispatch and the run) reads them and hands each lower unit what it needs.
#pragma once

#include <string>

#include "service.hpp"
#include "time_limit.hpp"

namespace veycall {

// What a run is to do and where.
struct Settings {
    std::string serverAddr = "127.0.0.1";
    int serverPort = 0;  // 0 until "-p" is given or the target's default port is filled in
    Target target = Target::veyipk;
    bool raw = false;          // --raw: print the reply body as delivered
    bool verbose = false;      // -v: trace the exchange on standard error
    bool doctor = false;       // --doctor: check the set-up instead of running a command
    bool json = false;         // --json: a command's or the set-up check's report as one JSON document
    bool deviceClock = false;  // --device-clock: after a refusal that the clocks explain, sign anew
    // --max-time: when the bound on the whole run runs out, counted from the moment the option was
    // read; none without it.
    Deadline deadline = Deadline::none();
};

}  // namespace veycall
