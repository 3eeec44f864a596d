// What the fuzz targets and the tests hold a report to: the exit status that each finding of the
// closed set maps to, and whether a text shows a magic in any letter case.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace veycall::fuzz {

// The status of a finding; -1 for a word outside the closed set.
inline int statusOfFinding(std::string_view finding) {
    static const std::map<std::string_view, int> table = {
        {"healthy", 0},        {"bad-address", 1},      {"no-connection", 2}, {"not-sent", 2},
        {"no-reply", 4},       {"incomplete-reply", 4}, {"refused-clock", 3}, {"refused-signing-text", 3},
        {"refused-either", 3}, {"not-this-service", 3}, {"other-status", 3},
    };
    const auto found = table.find(finding);
    return found == table.end() ? -1 : found->second;
}

inline bool shows(std::string text, const std::string& magic) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text.find(magic) != std::string::npos;
}

}  // namespace veycall::fuzz
