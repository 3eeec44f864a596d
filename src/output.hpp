// Everything the run writes, in the form the front end chose for it: the reply (indented or raw),
// a command's document, the set-up check's lines or its document, the help text, and the
// program's own words (messages, the notes of -v, the trace of an exchange). The one unit above
// the stream primitives that writes to standard output or standard error: every write keeps the
// run's time limit, and every magic that the run signs is masked in all but the reply's body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mask.hpp"
#include "reply.hpp"
#include "service_report.hpp"
#include "streams.hpp"
#include "time_limit.hpp"

namespace veycall {

// What the run writes on standard output. Under raw and both documents, its own words go to
// standard error, so that standard output carries the body or the document alone.
enum class Form {
    indented,         // a command's reply, indented by bracket depth
    raw,              // --raw: a command's reply as delivered
    commandDocument,  // --json: a command's document, with the body
    setUpLines,       // --doctor: the set-up check's lines for a person
    setUpDocument,    // --doctor --json: the set-up check's document
};

class Output {
public:
    // verbose: -v; deadline: the run's time limit, which every write keeps; mask: the run's
    // magics, masked in everything it writes of its own. Both are the run's, not copies.
    Output(Form form, bool verbose, const Deadline& deadline, const Mask& mask);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The run's own output on standard output (the help text asked for, the version line): text
    // and then end, in one write. True when it was written whole.
    bool result(std::string_view text, std::string_view end);
    // What a command's answer is, in the run's form: its reply (or its failure report, a message),
    // or its document, from its report and the reply that decided it. True when the reply or the
    // document was written whole; a time-out is noted.
    bool command(const ServiceReport& report, const Reply& decided);
    // What the set-up check found, in the run's form: each service's lines, or the document with
    // healthy first. Nothing when the time limit cut the pass over a body, which is noted. True
    // when it was written whole.
    bool setUp(const std::vector<ServiceReport>& reports, bool healthy);

    // Writes text, a message of the program's own (the help text after a refusal), in one piece.
    void print(std::string_view text);
    // Writes one line of text and a newline as print does, in one write. True when it went whole
    // or is held.
    bool line(std::string_view text);
    // With -v, writes "* " and text as one line to standard error; otherwise nothing.
    void note(std::string_view text);
    // With -v, notes that the time limit (--max-time) ran out.
    void noteTimeOut();

    Form form() const { return form_; }

    // The trace of -v for an exchange: each line after its mark on standard error, outside bytes
    // escaped, every magic masked. Empty without -v.
    Trace trace();
    // Holds back the reply heads of the trace (its '<' lines and what follows them) until
    // releaseTrace: a head may guess a magic that is signed only once the head has been read.
    // Holds nest: what is held goes out, masked, when the last is released.
    void holdTrace();
    void releaseTrace();
    // Ends the run's writing. Past the grace of the time limit, standard error gets one more
    // write of at most 4 KiB: what the run gave it since then (as much of the rest of the trace as
    // fits beside the notes, then the notes), tried once, only if the stream takes it without
    // waiting; nothing after it.
    void end();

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

    bool reply(std::string_view body);
    bool commandDocument(const ServiceReport& report, const Reply& decided);
    bool write(std::string_view text, std::string_view end);
    bool send(bool toStandardError, std::string_view text, std::string_view end);
    bool put(bool toStandardError, std::string_view text, std::string_view end);
    void traceLine(char kind, std::string_view line);
    void releaseHeld();
    std::string masked(std::string_view text) const { return mask_.masked(text); }

    Form form_;
    bool verbose_;
    bool toStandardError_;
    const Deadline& deadline_;
    const Mask& mask_;
    int traceHolds_ = 0;
    bool holdingAll_ = false;
    std::vector<Held> held_;
    // What standard error is given past the grace, for its one write at the end.
    std::string lateTrace_;
    std::string lateNotes_;
};

}  // namespace veycall
