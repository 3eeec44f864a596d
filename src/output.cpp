#include "output.hpp"

#include <algorithm>

#include "indent.hpp"
#include "report_json.hpp"
#include "text.hpp"

namespace veycall {
namespace {

// The largest body of a document that goes out in one write.
constexpr std::size_t kOneWrite = 64 * 1024;
// Standard error's one write past the grace stays within PIPE_BUF, which a pipe takes whole or not
// at all: it never mixes with the lines of other runs that share the pipe, and its notes, which come
// last, are not cut off.
constexpr std::size_t kAtomicWrite = 4096;

// The first whole lines of text that fit in room.
std::string_view firstLines(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text;
    const std::size_t end = room == 0 ? std::string_view::npos : text.rfind('\n', room - 1);
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The last whole lines of text that fit in room.
std::string_view lastLines(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text;
    const std::size_t before = text.find('\n', text.size() - room - 1);
    return before == std::string_view::npos ? std::string_view() : text.substr(before + 1);
}

// Writes a document in pieces as the program's own lines go, with their grace past the time
// limit; once the grace has passed, the rest of the document gets one try: the piece at hand goes
// only if the stream takes it without waiting, and nothing after it.
class DocumentOut {
public:
    explicit DocumentOut(const Deadline& limit) : limit_(limit) {}

    bool operator()(std::string_view piece) {
        if (tried_) return stopped(StreamState::timedOut);
        if (passed(withGrace(limit_))) tried_ = true;
        const StreamState state = writeOutLine(piece, {}, limit_);
        return state == StreamState::open || stopped(state);
    }
    // Whether the time limit stopped the document, rather than the stream.
    bool timedOut() const { return timedOut_; }

private:
    bool stopped(StreamState state) {
        timedOut_ = tried_ || state == StreamState::timedOut;
        return false;
    }

    const Deadline& limit_;
    bool tried_ = false;
    bool timedOut_ = false;
};

}  // namespace

Output::Output(Form form, bool verbose, const Deadline& deadline, const Mask& mask)
    : form_(form),
      verbose_(verbose),
      toStandardError_(form == Form::raw || form == Form::commandDocument || form == Form::setUpDocument),
      deadline_(deadline),
      mask_(mask) {}

bool Output::result(std::string_view text, std::string_view end) {
    return writeOutLine(text, end, deadline_) == StreamState::open;
}

bool Output::command(const ServiceReport& report, const Reply& decided) {
    if (form_ == Form::commandDocument) return commandDocument(report, decided);
    if (!decided.ok()) return line(decided.failure);
    return reply(decided.body);
}

// A non-empty reply: as delivered with --raw, else indented and ended with a line break.
bool Output::reply(std::string_view body) {
    if (body.empty()) return true;
    StreamState state = StreamState::open;
    const auto out = [&](std::string_view piece) { return (state = writeOut(piece, deadline_)) == StreamState::open; };
    const bool whole = form_ == Form::raw ? out(body) : indentChunks(body, out) && out("\n");
    if (state == StreamState::timedOut) noteTimeOut();
    return whole;
}

// The document is what the run says: a document of a few kilobytes goes out in one write, a larger
// one in pieces, never through a copy of a large body.
bool Output::commandDocument(const ServiceReport& report, const Reply& decided) {
    // The time limit ended the pass over the body: a document cannot say what it is.
    if (report.decided().passCut) {
        noteTimeOut();
        return false;
    }
    DocumentOut out(deadline_);
    bool whole = true;
    if (!decided.ok() || decided.body.size() <= kOneWrite) {
        std::string document;
        writeCommandDocument(report, decided, [&](std::string_view piece) {
            document.append(piece);
            return true;
        });
        whole = out(document);
    } else {
        whole = writeCommandDocument(report, decided, [&](std::string_view piece) { return out(piece); });
    }
    if (!whole && out.timedOut()) noteTimeOut();
    return whole;
}

bool Output::setUp(const std::vector<ServiceReport>& reports, bool healthy) {
    // The time limit ended the pass over a body: the report cannot say what it was, and no line of
    // it goes out.
    if (std::any_of(reports.begin(), reports.end(), [](const ServiceReport& r) { return r.decided().passCut; })) {
        noteTimeOut();
        return false;
    }
    if (form_ == Form::setUpDocument) return result(reportJson(reports, healthy), "\n");
    // A line a write; past the grace, the lines left go as one, the stream's last.
    bool whole = true;
    bool late = false;
    std::string rest;
    for (const ServiceReport& report : reports) {
        for (const std::string& text : report.lines) {
            if (!late && !passed(withGrace(deadline_))) {
                whole = line(text) && whole;
            } else {
                rest.append(late ? "\n" : "").append(text);
                late = true;
            }
        }
    }
    return late ? line(rest) && whole : whole;
}

// Where the program's own text goes: held back while everything is held, else written masked.
bool Output::send(bool toStandardError, std::string_view text, std::string_view end) {
    if (holdingAll_) {
        held_.push_back({toStandardError, std::string(text), end});
        return true;
    }
    return put(toStandardError, text, end);
}

bool Output::put(bool toStandardError, std::string_view text, std::string_view end) {
    if (toStandardError && passed(withGrace(deadline_))) {
        // Kept for the one write at the end: the notes after the trace.
        if (text.starts_with("* ")) {
            lateNotes_.append(masked(text)).append(end);
        } else if (lateTrace_.size() + text.size() + end.size() <= kAtomicWrite) {
            lateTrace_.append(masked(text)).append(end);
        }
        return true;
    }
    const StreamState state =
        toStandardError ? writeErr(masked(text), end, deadline_) : writeOutLine(masked(text), end, deadline_);
    return state == StreamState::open;
}

// Where a message of the program goes: standard error under --raw and the documents, else
// standard output.
bool Output::write(std::string_view text, std::string_view end) { return send(toStandardError_, text, end); }

void Output::print(std::string_view text) { write(text, {}); }

bool Output::line(std::string_view text) { return write(text, "\n"); }

void Output::note(std::string_view text) {
    if (verbose_) send(true, std::string("* ").append(text), "\n");
}

void Output::noteTimeOut() { note("the time limit (--max-time) ran out"); }

Trace Output::trace() {
    if (!verbose_) return {};
    return [this](char kind, std::string_view line) { traceLine(kind, line); };
}

void Output::traceLine(char kind, std::string_view line) {
    std::string text(1, kind);
    if (!line.empty()) {
        text += ' ';
        appendPrintable(text, line);
    }
    if (traceHolds_ > 0 && (kind == '<' || !held_.empty())) {
        held_.push_back({true, std::move(text), "\n"});
        return;
    }
    send(true, text, "\n");
}

void Output::end() {
    if (lateTrace_.empty() && lateNotes_.empty()) return;
    // The last notes claim the room first, the trace takes what is left.
    const std::string_view notes = lastLines(lateNotes_, kAtomicWrite);
    writeErr(firstLines(lateTrace_, kAtomicWrite - notes.size()), notes, deadline_);
    lateTrace_.clear();
    lateNotes_.clear();
}

void Output::holdTrace() { ++traceHolds_; }

void Output::releaseTrace() {
    if (traceHolds_ > 0 && --traceHolds_ == 0) releaseHeld();
}

void Output::holdAll() { holdingAll_ = true; }

void Output::releaseAll() {
    holdingAll_ = false;
    releaseHeld();
}

void Output::releaseHeld() {
    if (holdingAll_ || traceHolds_ > 0) return;
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& piece : held) put(piece.toStandardError, piece.text, piece.end);
}

}  // namespace veycall
