// The program's own words: its messages and reports, the notes of -v and the trace of an exchange.
// Under --raw (but for --doctor) and under --json messages go to standard error, so that standard
// output carries the service's body or the document alone. Every magic that the run signs is
// masked in all of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mask.hpp"
#include "reply.hpp"
#include "service_client.hpp"
#include "settings.hpp"

namespace veycall {

class Messages {
public:
    // Takes from settings what it needs: -v, where messages go, and the run's time limit.
    explicit Messages(const Settings& settings);
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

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

    // Masks magic from now on, in any letter case, in everything the run writes of its own.
    void addMagic(std::string magic) { mask_.add(std::move(magic)); }
    // The run's magics, and text with every one of them masked with '*'.
    const Mask& mask() const { return mask_; }
    std::string masked(std::string_view text) const { return mask_.masked(text); }

    // The trace of -v for an exchange: each line after its mark on standard error, outside bytes
    // escaped, every magic masked. Empty without -v.
    Trace trace();
    // Holds back the reply heads of the trace (its '<' lines and what follows them) until
    // releaseTrace: a head may guess a magic that is signed only once the head has been read.
    // Holds nest: what is held goes out, masked, when the last is released.
    void holdTrace();
    void releaseTrace();
    // Holds back everything the run writes of its own (lines, notes, the trace) until releaseAll,
    // when it goes out in its order, masked: a reply may guess a magic that a later request signs.
    void holdAll();
    void releaseAll();

private:
    // A piece of text held back, and where it goes.
    struct Held {
        bool toStandardError;
        std::string text;
        std::string_view end;
    };

    void write(std::string_view text, std::string_view end);
    void send(bool toStandardError, std::string_view text, std::string_view end);
    void put(bool toStandardError, std::string_view text, std::string_view end);
    void traceLine(char kind, std::string_view line);
    void releaseHeld();

    bool verbose_;
    bool toStandardError_;
    Deadline deadline_;
    Mask mask_;
    int traceHolds_ = 0;
    bool holdingAll_ = false;
    std::vector<Held> held_;
};

}  // namespace veycall
