// Standard output and standard error, written straight to their descriptors (no buffer to flush,
// no memory taken) under the run's time limit, and the text forms that make outside bytes safe to
// show there.
#pragma once

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veycall {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The run's time limit over everything written while the scope lives. A write that waits (a slow
// or absent reader, a full pipe) ends when the limit passes; the program's own lines (reports,
// notes, the help text, the trace) get a short grace, so that a reader who reads still sees why
// the run ended. With a limit, the scope arms an interval timer whose SIGALRM interrupts a
// blocked write, with the signal unblocked while it holds; when it ends, it puts back the signal
// action, the signal mask and any earlier timer, less the time that has passed. Without a limit it
// does nothing.
class TimeLimit {
public:
    explicit TimeLimit(Deadline deadline);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    bool armed_ = false;
    struct sigaction oldAction_ = {};
    sigset_t oldMask_ = {};
    itimerval oldTimer_ = {};
    std::chrono::steady_clock::time_point armedAt_;
};

// How a stream stands: still taking text, or why it stopped. Once stopped, it stays stopped.
enum class StreamState { open, failed, timedOut };

// Writes a piece of the reply to standard output; it stops at the time limit. Returns false, and
// writes nothing there ever after, once a write has failed or the time has run out.
bool writeOut(std::string_view text);

// Writes a line of the program's own (a report, the help text) to standard output, text and then
// end in one system call where the stream takes them, with the grace past the time limit. Returns
// false as writeOut does.
bool writeOutLine(std::string_view text, std::string_view end = {});

// Why standard output stopped taking text, if it did.
StreamState outputState();

// Writes text and then end (the trace, a note, a report under --raw) to standard error as
// writeOutLine does; after the first write that fails or runs out of time, nothing more.
void writeErr(std::string_view text, std::string_view end = {});

// Appends byte as two lowercase hexadecimal digits.
void appendHex(std::string& out, unsigned char byte);

// Appends text with every byte outside printable ASCII, and every byte of alsoEscaped, written as
// \xNN, so that the text stays on one line and cannot drive a terminal.
void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped = {});

// Outside text as a message quotes it: in double quotes, printable, with its own quotes and
// backslashes escaped too.
std::string inQuotes(std::string_view text);

}  // namespace veycall
