#include "messages.hpp"

#include "streams.hpp"
#include "text.hpp"

namespace veycall {

Messages::Messages(const Settings& settings)
    : verbose_(settings.verbose),
      toStandardError_((settings.raw && !settings.doctor) || settings.json),
      deadline_(settings.deadline) {}

// Where the program's own text goes: held back while everything is held, else written masked.
void Messages::send(bool toStandardError, std::string_view text, std::string_view end) {
    if (holdingAll_) {
        held_.push_back({toStandardError, std::string(text), end});
        return;
    }
    put(toStandardError, text, end);
}

void Messages::put(bool toStandardError, std::string_view text, std::string_view end) {
    if (toStandardError) {
        writeErr(masked(text), end, deadline_);
    } else {
        writeOutLine(masked(text), end, deadline_);
    }
}

// Where a message of the program goes: standard error under --raw (but for --doctor) and --json,
// else standard output. The reply, the documents and the help text are written elsewhere.
void Messages::write(std::string_view text, std::string_view end) { send(toStandardError_, text, end); }

void Messages::print(std::string_view text) { write(text, {}); }

void Messages::line(std::string_view text) { write(text, "\n"); }

void Messages::note(std::string_view text) {
    if (verbose_) send(true, std::string("* ").append(text), "\n");
}

void Messages::noteTimeOut() { note("the time limit (--max-time) ran out"); }

Trace Messages::trace() {
    if (!verbose_) return {};
    return [this](char kind, std::string_view line) { traceLine(kind, line); };
}

void Messages::traceLine(char kind, std::string_view line) {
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

void Messages::holdTrace() { ++traceHolds_; }

void Messages::releaseTrace() {
    if (traceHolds_ > 0 && --traceHolds_ == 0) releaseHeld();
}

void Messages::holdAll() { holdingAll_ = true; }

void Messages::releaseAll() {
    holdingAll_ = false;
    releaseHeld();
}

void Messages::releaseHeld() {
    if (holdingAll_ || traceHolds_ > 0) return;
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& piece : held) put(piece.toStandardError, piece.text, piece.end);
}

}  // namespace veycall
