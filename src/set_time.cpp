#include "set_time.hpp"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "exit_status.hpp"
#include "json_sax.hpp"
#include "text.hpp"

namespace veycall {

int setTime(const Call& call) {
    ParamSetTime param;
    std::string why;
    if (!decodeSetTime(call.argument.value_or(""), param, &why)) {
        call.asking.output.line("input error");
        call.asking.output.note("set_time: " + why);
        return kNotTaken;
    }
    if (param.Minute == -1) return callService(call, {{"hour", param.Hour}});
    return callService(call, {{"hour", param.Hour}, {"minute", param.Minute}});
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view lowerCase) {
    if (a.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != lowerCase[i]) return false;
    }
    return true;
}

// Sees the events in text order, so the later of two members wins and number types are seen as
// written: non-negative integers come as unsigned, anything with a fraction or exponent (and any
// integer too large for 64 bits) as float. What it refuses, it says why in `why`.
class SetTimeReader : public nlohmann::json_sax<nlohmann::json> {
public:
    ParamSetTime param;
    std::string why;

    // null is accepted at the top and leaves a member's field as it is.
    bool null() override { return true; }
    bool boolean(bool) override { return ignored() || notAnInteger("true or false"); }
    bool number_integer(number_integer_t value) override {
        return ignored() || (field_ != nullptr ? assign(value) : notAnInteger(""));
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (ignored()) return true;
        if (field_ == nullptr) return notAnInteger("");
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return notAnInteger("out of range");
        }
        return assign(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t& written) override {
        if (ignored()) return true;
        if (written.find_first_of("eE") != string_t::npos) return notAnInteger("an exponent");
        return notAnInteger(written.find('.') != string_t::npos ? "a fraction" : "out of range");
    }
    bool string(string_t&) override { return ignored() || notAnInteger("a text"); }
    bool binary(binary_t&) override { return ignored(); }

    bool start_object(std::size_t) override { return enter(depth_ == 0 || ignored(), "an object"); }
    bool start_array(std::size_t) override { return enter(ignored(), "an array"); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            field_ = equalsIgnoringCase(name, "hour")     ? &param.Hour
                     : equalsIgnoringCase(name, "minute") ? &param.Minute
                                                          : nullptr;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        why = objectEnded_ ? "text after the object" : "not valid JSON";
        return false;
    }

private:
    // Whether a value here belongs to no field: inside another member, at any depth. A value at
    // the top level, or of "hour" or "minute", is not ignored and must be what the field takes.
    bool ignored() const { return depth_ > 1 || (depth_ == 1 && field_ == nullptr); }

    // Refuses the value at hand: at the top, the text is no object; in a member, it is no integer.
    bool notAnInteger(std::string_view what) {
        if (depth_ == 0) {
            why = "not a JSON object";
        } else {
            why = field_ == &param.Hour ? "\"hour\" is not an integer" : "\"minute\" is not an integer";
            if (!what.empty()) why.append(" (").append(what).append(")");
        }
        return false;
    }
    bool assign(std::int64_t value) {
        *field_ = value;
        return true;
    }
    bool enter(bool allowed, std::string_view what) {
        if (!allowed) return notAnInteger(what);
        ++depth_;
        return true;
    }
    bool leave() {
        objectEnded_ = --depth_ == 0;
        return true;
    }

    int depth_ = 0;
    bool objectEnded_ = false;
    std::int64_t* field_ = nullptr;
};

}  // namespace

bool decodeSetTime(std::string_view text, ParamSetTime& param, std::string* why) {
    SetTimeReader reader;
    if (!parseJson(text, reader)) {
        if (why != nullptr) *why = reader.why.empty() ? "not valid JSON" : reader.why;
        return false;
    }
    param = reader.param;
    return true;
}

}  // namespace veycall
