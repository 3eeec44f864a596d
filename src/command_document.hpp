// A command's --json document: what its answer says, in the set-up check's shape, with the body.
#pragma once

#include <chrono>
#include <cstdint>

#include <optional>
#include <string_view>

#include "chunked_out.hpp"
#include "messages.hpp"
#include "reply.hpp"
#include "service_report.hpp"
#include "settings.hpp"

namespace veycall {

// A command's answers: the first, and with --device-clock the one signed for the device's second.
struct Answers {
    std::int64_t signedFor;  // the Unix second of the first request's magic
    const Reply& first;
    std::chrono::steady_clock::duration firstTook;
    const Reply* second = nullptr;
    std::chrono::steady_clock::duration secondTook = {};
    std::int64_t deviceSecond = 0;
};

// The command a document is of: its word and its argument as given.
struct Asking {
    std::string_view word;
    std::optional<std::string_view> argument;
};

// What the answers to the command say, as its document reports them; lines holds the failure
// report when the deciding answer is not complete.
ServiceReport commandReport(const Asking& command, const Answers& answers, const Settings& settings,
                            Messages& messages);

// Writes the document of the command to standard output: one JSON object and a line break, the
// body as the JSON value it is, or as a string, or null without a complete body. Returns the exit
// status: as the document says when it was written whole; else as without --json.
int printDocument(const Asking& command, const Answers& answers, const Settings& settings, Messages& messages);

}  // namespace veycall
