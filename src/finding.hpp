// The closed set of findings: what an answer says of a service, each with the name that reports
// and documents give it and the exit status that it ends a run with. The manual page lists them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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

// The exit status of a finding; 0 before there is one.
constexpr int statusOf(std::optional<Finding> finding) { return finding ? rowOf(*finding).exitStatus : kDone; }

// The name of a finding; empty before there is one.
constexpr std::string_view nameOf(std::optional<Finding> finding) {
    return finding ? rowOf(*finding).name : std::string_view{};
}

}  // namespace veycall
