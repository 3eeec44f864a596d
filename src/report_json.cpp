#include "report_json.hpp"

#include <nlohmann/json.hpp>

#include "number_words.hpp"
#include "text.hpp"

namespace veycall {
namespace {

using Json = nlohmann::ordered_json;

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
        {"clock_skew", s.decided.clockSkew ? Json(skewInWords(*s.decided.clockSkew)) : Json(nullptr)},
        {"finding", nameOf(s.finding)},
        {"exit_status", statusOf(s.finding)},
        {"lines", s.lines},
    };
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

}  // namespace

std::string reportJson(const std::vector<ServiceReport>& services, bool healthy) {
    Json document = {{"healthy", healthy}, {"services", Json::array()}};
    for (const ServiceReport& service : services) document["services"].push_back(serviceObject(service));
    return dumped(document);
}

namespace {

std::string commandJsonHead(const ServiceReport& report) {
    Json document = {{"command", report.command}, {"argument", orNull(report.argument)}};
    document.update(serviceObject(report));
    std::string head = dumped(document);
    head.pop_back();  // the closing brace: the body comes first
    return head + ",\"body\":";
}

bool writeBody(std::string_view body, bool isJsonText, const ChunkWriter& write) {
    if (isJsonText) return write(body);
    ChunkedOut out(write);
    std::string escaped;
    out.put("\"");
    for (std::size_t at = 0; at < body.size() && !out.stopped();) {
        const auto c = static_cast<unsigned char>(body[at]);
        const std::size_t length = utf8Length(body.substr(at));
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
    const bool body =
        decided.ok() ? writeBody(decided.body, report.decided.bodyIsJson.value_or(false), write) : write("null");
    return body && write("}\n");
}

}  // namespace veycall
