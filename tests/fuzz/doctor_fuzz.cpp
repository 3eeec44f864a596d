// The set-up check of both services, each answered on loopback with its part of the input, whose
// marks stand for a magic of this second: "{v}" the package-manager service's, "{u}" the upgrade
// service's, in capitals as "{V}" and "{U}". A reply of either may guess a magic that the other's
// request is signed with. Whatever they send, no magic that the run sent shows on either stream,
// and a --json report is one JSON text whose exit statuses are their findings'.
//
// The input: a first byte whose bits ask for --json (1), -v (2) and --device-clock (4), then the
// package-manager service's reply, "\n~~\n", and the upgrade service's (the same without the mark).
// Standard output and standard error are captured apart.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doctor.hpp"
#include "finding_status.hpp"
#include "listener.hpp"
#include "output.hpp"
#include "service_client.hpp"

namespace {

using namespace veycall;

void fillMagics(std::string& reply, const std::string&) {
    const std::int64_t now = unixSecondsNow();
    const std::string veyipk = calcSign(Target::veyipk, now);
    const std::string upgrade = calcSign(Target::upgrade, now);
    fuzz::replaceAll(reply, "{v}", veyipk);
    fuzz::replaceAll(reply, "{V}", fuzz::inCapitals(veyipk));
    fuzz::replaceAll(reply, "{u}", upgrade);
    fuzz::replaceAll(reply, "{U}", fuzz::inCapitals(upgrade));
}

// A standard stream (1 or 2) into a file in memory while the check runs.
class Captured {
public:
    explicit Captured(int stream) : stream_(stream), file_(::memfd_create("stream", 0)), saved_(::dup(stream)) {
        if (file_ < 0 || saved_ < 0 || ::dup2(file_, stream_) < 0) std::abort();
    }
    // What was written, the stream put back.
    std::string text() {
        ::dup2(saved_, stream_);
        std::string text;
        char buffer[4096];
        ::lseek(file_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    ~Captured() {
        ::close(file_);
        ::close(saved_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

private:
    int stream_;
    int file_;
    int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Listener veyipk(fillMagics);
    static fuzz::Listener upgrade(fillMagics);
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = input.find("\n~~\n");
    veyipk.setReply(input.substr(0, split));
    upgrade.setReply(split == std::string_view::npos ? input : input.substr(split + 4));

    const bool json = (data[0] & 1) != 0;
    const bool verbose = (data[0] & 2) != 0;
    const Deadline none = Deadline::none();
    Mask mask;
    Output output(json ? Form::setUpDocument : Form::setUpLines, verbose, none, mask);
    const AskRules rules{
        .deadline = none, .bounds = kSetUpBounds, .deviceClock = (data[0] & 4) != 0, .passOverBody = true};
    std::vector<Answers> asked;
    Captured out(1);
    Captured err(2);
    const Looked both[] = {{kVeyipk, veyipk.port()}, {kUpgrade, upgrade.port()}};
    const int status = doctor("127.0.0.1", both, {rules, mask, output, asked});
    const std::string written = out.text();
    const std::string noted = err.text();

    for (fuzz::Listener* service : {&veyipk, &upgrade}) {
        for (const std::string& magic : service->magics()) {
            if (magic.size() == 32 && (fuzz::shows(written, magic) || fuzz::shows(noted, magic))) std::abort();
        }
    }
    if (json) {
        // Under --json standard output holds the document alone.
        const std::string document = written;
        if (document.empty() || document.find('\n') != document.size() - 1) std::abort();
        nlohmann::json report = nlohmann::json::parse(document, nullptr, false);
        if (report.is_discarded() || document.find('\0') != std::string::npos) std::abort();
        for (const auto& service : report["services"]) {
            if (fuzz::statusOfFinding(service.value("finding", "")) != service.value("exit_status", -1)) std::abort();
        }
        if (report["healthy"] != (status == 0)) std::abort();
    }
    return 0;
}
