// What a service sends back: each input is the whole reply to one request, served on loopback,
// "{M}" in it standing for the request's magic in capitals and "{m}" for it as sent. The exchange
// ends in a reply within its limits or in one printable failure line, and no exception gets out;
// the command's --json document of the reply is one JSON text on one line, whose exit status is its
// finding's, and shows the magic nowhere but in the body.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_table.hpp"
#include "device_clock.hpp"
#include "exchange.hpp"
#include "finding_status.hpp"
#include "listener.hpp"
#include "output.hpp"
#include "report_json.hpp"
#include "service_client.hpp"

namespace {

constexpr std::size_t kLimit = 1024;  // the reply cap and the head limit of this target

bool printable(std::string_view line) {
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
    }
    return !line.empty();
}

// The command's document of the reply, as the run writes it, held to what it promises.
void checkDocument(const veycall::Reply& reply, std::int64_t signedFor, const std::string& magic, int port) {
    const veycall::Deadline none = veycall::Deadline::none();
    veycall::Mask mask;
    mask.add(magic);
    veycall::Output output(veycall::Form::commandDocument, false, none, mask);
    veycall::Answers answers;
    answers.first.signedFor = signedFor;
    answers.first.reply = reply;
    answers.first.took = std::chrono::milliseconds(1);
    answers.first.deviceSecond = veycall::deviceSecondOf(reply);
    if (reply.ok()) answers.first.body = veycall::checkJson(answers.first.reply.body, none);
    const veycall::AskRules rules{.deadline = none, .passOverBody = true};
    std::vector<veycall::Answers> asked;
    const veycall::Asking asking{rules, mask, output, asked};
    const veycall::Call call{veycall::kPackageCommands.front(), {}, veycall::kVeyipk, {"127.0.0.1", port}, asking};
    const veycall::ServiceReport report = commandReport(call, answers);
    std::string text;
    writeCommandDocument(report, answers.first.reply, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    // A NUL byte would end the parser's input early and pass whatever follows it.
    // One line: its only line break the one that ends it.
    if (!text.ends_with("}\n") || text.find('\0') != std::string::npos) std::abort();
    if (text.find('\n') != text.size() - 1 || text.find('\r') != std::string::npos) std::abort();
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) std::abort();
    const int status = document.value("exit_status", -1);
    if (veycall::fuzz::statusOfFinding(document.value("finding", "")) != status) std::abort();
    document.erase("body");
    if (veycall::fuzz::shows(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), magic)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static veycall::fuzz::Listener listener([](std::string& reply, const std::string& magic) {
        veycall::fuzz::replaceAll(reply, "{m}", magic);
        veycall::fuzz::replaceAll(reply, "{M}", veycall::fuzz::inCapitals(magic));
    });
    listener.setReply(std::string_view(reinterpret_cast<const char*>(data), size));
    const veycall::ServiceAddress where{"127.0.0.1", listener.port()};
    const veycall::ExchangeLimits limits{veycall::deadlineAfter(std::chrono::seconds(20)), std::chrono::seconds(30),
                                         kLimit, kLimit};
    const std::int64_t signedFor = veycall::unixSecondsNow();
    const std::string magic = veycall::calcSign(veycall::Target::veyipk, signedFor);
    veycall::Reply reply;
    try {
        reply = veycall::request(where, "/veyipkSvr/list", veycall::requestBody(magic, {}), limits);
    } catch (...) {
        std::abort();
    }
    if (reply.ok()) {
        if (!reply.failure.empty() || reply.body.size() > kLimit) std::abort();
    } else {
        if (!printable(reply.failure) || !reply.body.empty()) std::abort();
        if (reply.failure.find(": connect: ") != std::string::npos || reply.timedOut) std::abort();
    }
    checkDocument(reply, signedFor, magic, listener.port());
    return 0;
}
