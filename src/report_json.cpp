#include "report_json.hpp"

#include <cmath>
#include <concepts>

#include <nlohmann/json.hpp>

#include "number_words.hpp"
#include "text.hpp"

namespace veycall {

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The JSON library's own number writing, without its document, straight into out.
    constexpr std::size_t kRoom = 64;
    const std::size_t at = out.size();
    out.resize(at + kRoom);
    char* const first = out.data() + at;
    out.resize(at + static_cast<std::size_t>(nlohmann::detail::to_chars(first, first + kRoom, value) - first));
}

namespace {

// A JSON object or array written member by member into a string, in the order given.
class JsonWriter {
public:
    std::string out;

    void open(char bracket) {
        comma();
        out.push_back(bracket);
        first_ = true;
    }
    void close(char bracket) {
        out.push_back(bracket);
        first_ = false;
    }
    void name(std::string_view text) {
        comma();
        appendJsonText(out, text);
        out.push_back(':');
        first_ = true;
    }

    void value(std::nullptr_t) { comma(), out += "null"; }
    void value(std::string_view text) { comma(), appendJsonText(out, text); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(bool yes) { comma(), out += yes ? "true" : "false"; }
    void value(double number) { comma(), appendJsonNumber(out, number); }
    void value(std::integral auto number) { comma(), out += std::to_string(number); }
    template <class T>
    void value(const std::optional<T>& value) {
        if (value) return this->value(*value);
        this->value(nullptr);
    }
    void value(const std::vector<std::string>& texts) {
        open('[');
        for (const std::string& text : texts) value(text);
        close(']');
    }

    template <class T>
    void member(std::string_view key, const T& content) {
        name(key);
        value(content);
    }

private:
    // Before a value or a name: a comma unless it comes first in its object or array, or after
    // its name.
    void comma() {
        if (!first_) out.push_back(',');
        first_ = false;
    }
    bool first_ = true;
};

std::optional<double> ms(const std::optional<std::chrono::steady_clock::duration>& duration) {
    return duration ? std::optional(roundedMs(*duration)) : std::nullopt;
}

// The members of one service's report, in the documented order.
void serviceMembers(const ServiceReport& s, JsonWriter& json) {
    const Heard& decided = s.decided();
    json.member("service", s.service);
    json.member("address", s.address);
    json.member("port", s.port);
    json.member("connected", s.connected());
    json.member("connect_ms", ms(s.connectTime()));
    json.member("status", decided.status);
    json.member("reason", decided.reason);
    json.member("exchange_ms", ms(decided.took));
    json.member("bytes", decided.bytes);
    json.member("body_is_json", decided.bodyIsJson);
    json.member("clock_skew_s", decided.clockSkew);
    json.member("clock_skew", decided.clockSkew ? std::optional(skewInWords(*decided.clockSkew)) : std::nullopt);
    json.member("finding", nameOf(decided.finding));
    json.member("exit_status", statusOf(decided.finding));
    json.member("lines", s.lines);
    if (s.deviceClock) {
        json.name("device_clock");
        json.open('{');
        json.member("resent", s.second.has_value());
        json.member("first_status", s.first.status);
        json.member("first_finding", nameOf(s.first.finding));
        json.member("device_second", s.second ? std::optional(s.second->signedFor) : std::nullopt);
        json.close('}');
    }
}

}  // namespace

std::string reportJson(const std::vector<ServiceReport>& services, bool healthy) {
    JsonWriter json;
    json.open('{');
    json.member("healthy", healthy);
    json.name("services");
    json.open('[');
    for (const ServiceReport& service : services) {
        json.open('{');
        serviceMembers(service, json);
        json.close('}');
    }
    json.close(']');
    json.close('}');
    return std::move(json.out);
}

namespace {

std::string commandJsonHead(const ServiceReport& report) {
    JsonWriter json;
    json.open('{');
    json.member("command", report.command);
    json.member("argument", report.argument);
    serviceMembers(report, json);
    json.name("body");
    return std::move(json.out);
}

bool writeBody(std::string_view body, bool isJsonText, const ChunkWriter& emit) {
    if (isJsonText) return emit(body);
    ChunkedOut out(emit);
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

bool writeCommandDocument(const ServiceReport& report, const Reply& decided, const ChunkWriter& emit) {
    if (!emit(commandJsonHead(report))) return false;
    const bool body =
        decided.ok() ? writeBody(decided.body, report.decided().bodyIsJson.value_or(false), emit) : emit("null");
    return body && emit("}\n");
}

}  // namespace veycall
