// The HTTP exchange with either service: one POST, one reply, each step bounded.
#pragma once

#include <string_view>

#include "exchange_limits.hpp"
#include "reply.hpp"

namespace veycall {

// Posts body to path on the service at `where` and reads the whole reply, within limits; trace,
// when set, sees the request and each reply head.
// With reach (an IP address that an earlier exchange reached), connects there without looking the
// name up again; the request still names the host as where says.
Reply request(const ServiceAddress& where, std::string_view path, std::string_view body, const ExchangeLimits& limits,
              const Trace& trace = {}, std::string_view reach = {});

}  // namespace veycall
