// The --json documents: the set-up check's, and a command's, which carries the reply body; each
// written member by member, its numbers as the JSON library writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chunked_out.hpp"
#include "reply.hpp"
#include "service_report.hpp"

namespace veycall {

// The set-up check's document: healthy, then the services in the order checked.
std::string reportJson(const std::vector<ServiceReport>& services, bool healthy);

// Appends a number as the JSON library writes it (digits that read back as the same double, in
// fixed notation from 1e-4 up to below 1e15, an integer with ".0"); null when it is not finite.
void appendJsonNumber(std::string& out, double value);

// Writes the document of a command, its report read from the answer that decided it, in pieces
// through emit: one JSON object, the report's members and then "body", and a line break. The body
// goes as it is when it is one JSON text, else as a JSON string (each byte that begins no whole
// UTF-8 sequence replaced by U+FFFD; the report's members replace a broken sequence once, as
// appendJsonText does) in pieces of at most 16 KiB, never through a copy of it; null without a
// complete body. False when emit stopped.
bool writeCommandDocument(const ServiceReport& report, const Reply& decided, const ChunkWriter& emit);

}  // namespace veycall
