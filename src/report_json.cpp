/*
 * Turns service reports into JSON, as one string for the set-up check or piece by piece through a
 * writer for a command. Both documents take a service's members from the same function, so a
 * member added there shows up in both. The command document is joined as text: a head without its
 * closing brace, then the body, then the brace, which spares a large body a copy inside a JSON
 * value.
 */
#include "report_json.hpp"

#include <nlohmann/json.hpp>

#include "text.hpp"

namespace veycall {
namespace {

using Json = nlohmann::ordered_json;

// An empty optional keeps its key with the value null, so readers find the same keys whether or
// not a reply came.
template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The members of one service's report, in the documented order.
Json serviceObject(const ServiceReport& s) {
    Json object = {
        {"service", s.service},
        {"address", s.address},
        {"port", s.port},
        {"connected", s.connected},
        {"connect_ms", orNull(s.connectMs)},
        {"status", orNull(s.decided.status)},
        {"reason", orNull(s.decided.reason)},
        {"exchange_ms", orNull(s.decided.exchangeMs)},
        {"bytes", orNull(s.decided.bytes)},
        {"body_is_json", orNull(s.decided.bodyIsJson)},
        {"clock_skew_s", orNull(s.decided.clockSkew)},
        {"finding", nameOf(s.finding)},
        {"exit_status", statusOf(s.finding)},
        {"lines", s.lines},
    };
    // Unlike the members above, this key is left out altogether when there is nothing to tell.
    if (s.deviceClock) {
        object["device_clock"] = {{"resent", s.deviceClock->resent},
                                  {"first_status", orNull(s.deviceClock->firstStatus)},
                                  {"first_finding", nameOf(s.deviceClock->firstFinding)},
                                  {"device_second", orNull(s.deviceClock->deviceSecond)}};
    }
    return object;
}

// Outside text is whatever the service sent: bytes that are no UTF-8 are replaced, not refused.
std::string dumped(const Json& document) { return document.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The length of the UTF-8 sequence at the front of text (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when it is not one.
std::size_t utf8Length(std::string_view text) {
    // Plain char may be signed, and a byte such as 0xC3 would then compare as less than 0x80.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs a non-empty text, which the loop in writeBody ensures.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = byte(1);
    // ED A0 80 has well-formed continuation bytes but would decode to the surrogate U+D800; it is
    // refused here because A0 is above 9F.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string reportJson(const std::vector<ServiceReport>& services, bool healthy) {
    // Starting from an explicit array makes an empty list of services come out as [].
    Json document = {{"healthy", healthy}, {"services", Json::array()}};
    for (const ServiceReport& service : services) document["services"].push_back(serviceObject(service));
    return dumped(document);
}

namespace {

std::string commandJsonHead(const ServiceReport& report) {
    Json document = {{"command", report.command}, {"argument", orNull(report.argument)}};
    document.update(serviceObject(report));
    std::string head = dumped(document);
    // The object always has members, so a comma can follow what is left.
    head.pop_back();  // the closing brace: the body comes first
    return head + ",\"body\":";
}

// A body marked as JSON goes in unquoted and unchecked, so a wrong mark would break the whole
// document.
bool writeBody(std::string_view body, bool isJsonText, const ChunkWriter& write) {
    if (isJsonText) return write(body);
    ChunkedOut out(write);
    std::string escaped;
    out.put("\"");
    for (std::size_t at = 0; at < body.size() && !out.stopped();) {
        const auto c = static_cast<unsigned char>(body[at]);
        const std::size_t length = utf8Length(body.substr(at));
        // Skipping one byte rather than a whole sequence keeps valid text after a broken one: E2
        // 82 41 gives two replacement characters, then "A".
        if (length == 0) {
            out.put("\xEF\xBF\xBD");  // U+FFFD in place of a byte that is not UTF-8
            ++at;
            continue;
        }
        escaped.clear();
        if (appendJsonEscape(escaped, c)) {
            out.put(escaped);
        } else {
            out.put(body.substr(at, length));
        }
        at += length;
    }
    out.put("\"");
    return out.flush();
}

}  // namespace

bool writeCommandDocument(const ServiceReport& report, const Reply& decided, const ChunkWriter& write) {
    if (!write(commandJsonHead(report))) return false;
    // An unknown bodyIsJson counts as false, so the body is written as a string, which is valid
    // for any bytes.
    const bool body =
        decided.ok() ? writeBody(decided.body, report.decided.bodyIsJson.value_or(false), write) : write("null");
    return body && write("}\n");
}

}  // namespace veycall
