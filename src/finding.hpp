// The closed set of findings: what an answer says of a service, each with the name that reports
// and documents give it and the exit status that it ends a run with. The manual page lists them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "exit_status.hpp"

namespace veycall {

enum class Finding {
    healthy,
    badAddress,
    noConnection,
    notSent,
    noReply,
    incompleteReply,
    refusedClock,
    refusedSigningText,
    refusedEither,
    notThisService,
    otherStatus,
};

struct FindingRow {
    Finding finding;
    std::string_view name;
    int exitStatus;
};

// One row a finding, in the order of the enumeration.
inline constexpr std::array<FindingRow, 11> kFindings = {{
    {Finding::healthy, "healthy", kDone},
    {Finding::badAddress, "bad-address", kNotTaken},
    {Finding::noConnection, "no-connection", kNotDelivered},
    {Finding::notSent, "not-sent", kNotDelivered},
    {Finding::noReply, "no-reply", kNoCompleteReply},
    {Finding::incompleteReply, "incomplete-reply", kNoCompleteReply},
    {Finding::refusedClock, "refused-clock", kRefused},
    {Finding::refusedSigningText, "refused-signing-text", kRefused},
    {Finding::refusedEither, "refused-either", kRefused},
    {Finding::notThisService, "not-this-service", kRefused},
    {Finding::otherStatus, "other-status", kRefused},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kFindings.size(); ++i) {
            if (kFindings[i].finding != static_cast<Finding>(i)) return false;
        }
        return true;
    }(),
    "kFindings lists the findings in the order of the enumeration");

constexpr const FindingRow& rowOf(Finding finding) { return kFindings[static_cast<std::size_t>(finding)]; }

constexpr int statusOf(Finding finding) { return rowOf(finding).exitStatus; }
constexpr std::string_view nameOf(Finding finding) { return rowOf(finding).name; }

// The exit status of a run that an answer decided, whose reply (or report) was printed whole or
// not: its finding's, but for a 2xx reply that could not be printed whole (status 5).
constexpr int exitStatusOf(Finding finding, bool printedWhole) {
    const int status = statusOf(finding);
    return status == kDone && !printedWhole ? kNotPrinted : status;
}

}  // namespace veycall
