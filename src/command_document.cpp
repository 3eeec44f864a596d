#include "command_document.hpp"

#include <string>

#include "exit_status.hpp"
#include "judge.hpp"
#include "report_json.hpp"
#include "streams.hpp"

namespace veycall {
namespace {

// The largest body of a document that goes out in one write.
constexpr std::size_t kOneWrite = 64 * 1024;

// Writes a document in pieces as the program's own lines go, with their grace past the time
// limit; once the grace has passed, the rest of the document gets one try: the piece at hand goes
// only if the stream takes it without waiting, and nothing after it.
class DocumentOut {
public:
    explicit DocumentOut(const Deadline& limit) : limit_(limit) {}

    bool operator()(std::string_view piece) {
        if (tried_) return stopped();
        if (passed(withGrace(limit_))) tried_ = true;
        return writeOutLine(piece, {}, limit_) || stopped();
    }
    // Whether the time limit stopped the document, rather than the stream.
    bool timedOut() const { return timedOut_; }

private:
    bool stopped() {
        timedOut_ = tried_ || outputState() == StreamState::timedOut;
        return false;
    }

    const Deadline& limit_;
    bool tried_ = false;
    bool timedOut_ = false;
};

}  // namespace

ServiceReport commandReport(const Asking& command, const Answers& answers, const Settings& settings,
                            Messages& messages) {
    const Service& service = serviceOf(settings.target);
    ServiceReport report = judge(answers, service, settings.serverPort, Purpose::command, messages.mask());
    report.command = command.word;
    if (command.argument) report.argument = messages.masked(*command.argument);
    report.address = messages.masked(settings.serverAddr);
    const Reply& decided = answers.deciding().reply;
    if (!decided.ok()) report.lines.push_back(messages.masked(decided.failure));
    return report;
}

int printDocument(const Asking& command, const Answers& answers, const Settings& settings, Messages& messages) {
    const ServiceReport report = commandReport(command, answers, settings, messages);
    const Reply& decided = answers.deciding().reply;
    // The time limit ended the pass over the body: a document cannot say what it is.
    if (report.decided.passCut) {
        messages.noteTimeOut();
        return exitStatusOf(decided.progress, decided.status, false);
    }
    // The document is what the run says: a document of a few kilobytes goes out in one write, a
    // larger one in pieces, never through a copy of a large body.
    DocumentOut out(settings.deadline);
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
    if (!whole && out.timedOut()) messages.noteTimeOut();
    return exitStatusOf(decided.progress, decided.status, whole);
}

}  // namespace veycall
