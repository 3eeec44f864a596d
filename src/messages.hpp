// The program's own words: its messages and reports, the notes of -v and the trace of an exchange,
// with every magic masked. Under --raw (but for --doctor) messages go to standard error, so that
// standard output carries the service's body alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange.hpp"
#include "service_client.hpp"
#include "settings.hpp"

namespace veycall {

class Messages {
public:
    // Takes from settings what it needs: -v, where messages go, and the run's time limit.
    explicit Messages(const Settings& settings);

    // Writes text, a message of the program's own (the help text after a refusal), in one piece.
    void print(std::string_view text);
    // Writes one line of text and a newline as print does, in one write.
    void line(std::string_view text);
    // With -v, writes "* " and text as one line to standard error; otherwise nothing.
    void note(std::string_view text);
    // With -v, notes that the time limit (--max-time) ran out.
    void noteTimeOut();

    bool verbose() const { return verbose_; }
    // The run's time limit, which every write of the run keeps.
    const Deadline& deadline() const { return deadline_; }

    // The trace of -v for an exchange signed with magic: each line after its mark on standard
    // error, outside bytes escaped, the magic masked in any letter case.
    Trace traceFor(std::string magic) const;

private:
    void write(std::string_view text, std::string_view end);

    bool verbose_;
    bool toStandardError_;
    Deadline deadline_;
};

// Masks every copy of magic (lowercase hexadecimal) in text with '*', in any letter case.
void maskMagic(std::string& text, std::string_view magic);

// The magic for target at the given Unix second. With -v, notes the second and sets trace to the
// trace of the exchange that sends it.
std::string signRequest(Messages& messages, Target target, Trace& trace, std::int64_t second);

}  // namespace veycall
