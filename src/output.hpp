// Standard output and standard error, written straight to their descriptors (no buffer to flush,
// no memory taken), and the text forms that make outside bytes safe to show there.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace veycall {

// Writes text to standard output. Returns false, and writes nothing there ever after, once a
// write has failed or the output deadline has passed.
bool writeOut(std::string_view text);

// Whether standard output has stopped taking text: a failed write, or the deadline.
bool outputStopped();

// From now on, a write of standard output that has not ended by deadline is cut short.
void setOutputDeadline(std::chrono::steady_clock::time_point deadline);

// Writes text to standard error; used by the trace alone.
void writeErr(std::string_view text);

// Appends byte as two lowercase hexadecimal digits.
void appendHex(std::string& out, unsigned char byte);

// Appends text with every byte outside printable ASCII, and every byte of alsoEscaped, written as
// \xNN, so that the text stays on one line and cannot drive a terminal.
void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped = {});

}  // namespace veycall
