#include "messages.hpp"

#include <algorithm>

#include "streams.hpp"
#include "text.hpp"

namespace veycall {

Messages::Messages(const Settings& settings)
    : verbose_(settings.verbose), toStandardError_(settings.raw && !settings.doctor), deadline_(settings.deadline) {}

// The one place that chooses the stream of a message.
void Messages::write(std::string_view text, std::string_view end) {
    if (toStandardError_) {
        writeErr(text, end, deadline_);
    } else {
        writeOutLine(text, end, deadline_);
    }
}

void Messages::print(std::string_view text) { write(text, {}); }

void Messages::line(std::string_view text) { write(text, "\n"); }

void Messages::note(std::string_view text) {
    if (verbose_) writeErr(std::string("* ").append(text), "\n", deadline_);
}

void Messages::noteTimeOut() { note("the time limit (--max-time) ran out"); }

Trace Messages::traceFor(std::string magic) const {
    return [magic = std::move(magic), deadline = deadline_](char kind, std::string_view line) {
        std::string text(1, kind);
        if (!line.empty()) {
            text += ' ';
            appendPrintable(text, line);
        }
        maskMagic(text, magic);
        writeErr(text + '\n', {}, deadline);
    };
}

void maskMagic(std::string& text, std::string_view magic) {
    std::string folded(text.size(), ' ');
    std::transform(text.begin(), text.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (std::size_t at = 0; (at = folded.find(magic, at)) != std::string::npos; at += magic.size()) {
        text.replace(at, magic.size(), magic.size(), '*');
    }
}

std::string signRequest(Messages& messages, Target target, Trace& trace, std::int64_t second) {
    std::string magic = calcSign(target, second);
    if (messages.verbose()) {
        messages.note("magic computed for Unix second " + std::to_string(second));
        trace = messages.traceFor(magic);
    }
    return magic;
}

}  // namespace veycall
