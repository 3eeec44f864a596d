// Standard output and standard error, written straight to their descriptors (no buffer to flush,
// no memory taken), each write bounded by the limit it is given.
#pragma once

#include <string_view>

#include "time_limit.hpp"

namespace veycall {

// How a stream stands: still taking text, or why it stopped. Once stopped, it stays stopped.
enum class StreamState { open, failed, timedOut };

// Writes a piece of the reply to standard output, until limit. Returns how the stream stands after
// it: once a write has failed or the time has run out, it writes nothing there ever after.
StreamState writeOut(std::string_view text, const Deadline& limit);

// Writes a line of the program's own (a report, the help text) to standard output, text and then
// end in one system call where the stream takes them, with a grace past limit. Past the grace, the
// first such write is tried once, only if the stream takes it without waiting, and is the
// stream's last. Returns as writeOut does.
StreamState writeOutLine(std::string_view text, std::string_view end, const Deadline& limit);

// Writes text and then end (the trace, a note, a report under --raw) to standard error as
// writeOutLine does.
StreamState writeErr(std::string_view text, std::string_view end, const Deadline& limit);

}  // namespace veycall
