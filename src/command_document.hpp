// A command's --json document: what its answer says, in the set-up check's shape, with the body.
#pragma once

#include <optional>
#include <string_view>

#include "ask.hpp"
#include "messages.hpp"
#include "reply.hpp"
#include "service_report.hpp"
#include "settings.hpp"

namespace veycall {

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
