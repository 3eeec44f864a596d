// The clock reading of the set-up check on any reply head: the HTTP-date parser on each Date, the
// resend rule of --device-clock, and the reading of the answer into a finding, by the very
// functions the set-up check calls, in its order. No crash, and the report holds to what it
// promises: every line printable, and no magic of the run shown, in any letter case.
//
// The input is lines: the first holds a status code, the second the reason phrase, each further
// one a Date header; "{M}" in any of them stands for the magic that the request was signed with,
// "{D}" for the one of the device's second (the first Date's), in capitals after a capital letter.
// A status line that starts with "-" leaves the body cut short.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ask.hpp"
#include "device_clock.hpp"
#include "doctor.hpp"
#include "finding_status.hpp"
#include "http_date.hpp"
#include "judge.hpp"

namespace {

using namespace veycall;
using veycall::fuzz::shows;

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Puts the magics in place of their marks, in capitals when the mark follows a capital letter.
std::string withMagics(std::string text, const std::string& signedMagic, const std::string& deviceMagic) {
    for (const auto& [mark, magic] : {std::pair{std::string("{M}"), signedMagic}, {"{D}", deviceMagic}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            std::string put = magic;
            if (at > 0 && text[at - 1] >= 'A' && text[at - 1] <= 'Z') {
                for (char& c : put) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            }
            text.replace(at, mark.size(), put);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool cut = !lines[0].empty() && lines[0][0] == '-';
    Reply reply;
    reply.progress = cut ? Progress::headed : Progress::complete;
    reply.status = static_cast<unsigned>(std::strtoul(lines[0].c_str() + (cut ? 1 : 0), nullptr, 10) % 1000);
    reply.connectTime = std::chrono::milliseconds(1);
    reply.headAt = std::chrono::system_clock::now();
    reply.body = "{}";
    if (cut) reply.failure = "read http response failed, POST http://127.0.0.1:9999/veyipkSvr/list: read: timed out";
    const std::int64_t headSecond = unixSecondOf(reply.headAt);
    const std::int64_t signedFor = headSecond - 1;
    const std::string signedMagic = calcSign(Target::veyipk, signedFor);
    std::string deviceMagic = calcSign(Target::veyipk, headSecond + 7200);
    if (lines.size() > 2) {
        if (const auto device = parseHttpDate(lines[2], headSecond)) deviceMagic = calcSign(Target::veyipk, *device);
    }
    if (lines.size() > 1) reply.reason = withMagics(lines[1], signedMagic, deviceMagic);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        parseHttpDate(lines[i], headSecond);
        if (reply.date) reply.dateRepeated = true;
        if (!reply.date) reply.date = withMagics(lines[i], signedMagic, deviceMagic);
    }

    // As the set-up check with --device-clock: signed, answered, the resend decided, then read.
    const Deadline none = Deadline::none();
    Mask mask;
    mask.add(signedMagic);
    Answers answers;
    answers.first = {signedFor, reply, std::chrono::milliseconds(2), deviceSecondOf(reply), std::nullopt};
    if (reply.ok()) answers.first.body = checkJson(answers.first.reply.body, none);
    const Resend resend = resendFor(answers.first, std::chrono::system_clock::now());
    std::vector<std::string> magics{signedMagic};
    if (resend.second) mask.add(magics.emplace_back(calcSign(Target::veyipk, *resend.second)));
    ServiceReport report = judge(answers, kVeyipk, 9999, Purpose::setUpCheck, mask, true);
    report.address = "127.0.0.1";
    report.lines = setUpLines(report, kVeyipk, false);

    const auto showsAny = [&](const std::string& text) {
        for (const std::string& magic : magics) {
            if (shows(text, magic)) return true;
        }
        return false;
    };
    for (const std::string& line : report.lines) {
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) std::abort();
        }
        if (showsAny(line)) std::abort();
    }
    if (report.decided().reason && showsAny(*report.decided().reason)) std::abort();
    return 0;
}
