// What a question's answers say of a service: each answer's finding from the closed set and the
// fields of its report, as a pure function of the answers. The set-up check makes its lines for a
// person from the report alone; a command's --json document reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answers.hpp"
#include "finding.hpp"
#include "mask.hpp"
#include "reply.hpp"
#include "service.hpp"
#include "service_report.hpp"

namespace veycall {

// A skew of the device's clock from here on is reported; below it, the clocks agree.
inline constexpr std::int64_t kSkewShown = 5;

// The longest outside text a report or a line shows.
inline constexpr std::size_t kMaxOutside = 200;

// Outside text as a report holds it: every magic masked, then capped, so that no magic is left
// half shown at the cap.
std::string capped(const Mask& mask, std::string_view text);

// Who asked. A 404 is a command's own answer ("no package X"); to the set-up check, which asks a
// path that every copy of the service knows, it says that something else holds the port.
enum class Purpose { command, setUpCheck };

// The finding of one answer. refusal: what a 403 is, as the clocks tell it (refusalOf).
Finding findingOf(const Reply& reply, Finding refusal, Purpose purpose);

// What a 403 comes from, by the clocks as --device-clock judges them: refusedClock when they prove
// it, refusedSigningText when they agree, else refusedEither.
Finding refusalOf(const Answer& answer);

// The device's clock minus this machine's when the head arrived, in seconds, when the reply has
// one Date header that reads.
std::optional<std::int64_t> clockSkewOf(const Answer& answer);

// What the answers to a question of service, at port, say: the report's fields but for the
// address, the command and the lines, one record an answer. The answer signed with the device's
// clock, when there is one, decides; a refusal signed so is no longer the clocks'. Outside text is
// masked, and capped but for the failure report.
// deviceClock: asked under --device-clock, which the report says even without a resend.
ServiceReport judge(const Answers& answers, const Service& service, int port, Purpose purpose, const Mask& mask,
                    bool deviceClock);

}  // namespace veycall
