// The --json documents: the set-up check's, and a command's, which carries the reply body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chunked_out.hpp"
#include "service_report.hpp"

namespace veycall {

// The set-up check's document: healthy, then the services in the order checked.
std::string reportJson(const std::vector<ServiceReport>& services, bool healthy);

// A command's document up to its body: the report's members, then `"body":`. What follows is the
// body and the closing brace, which writeBody and the caller add.
std::string commandJsonHead(const ServiceReport& report);

// Writes body as the document's body member: as it is when it is one JSON text, else as a JSON
// string (bytes that are not UTF-8 replaced, as the rest of the document does) in pieces of at most
// 16 KiB; never through a copy of the body. False when write stopped.
bool writeBody(std::string_view body, bool isJsonText, const ChunkWriter& write);

}  // namespace veycall
