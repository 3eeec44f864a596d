// What the fuzz targets and the tests hold a report to: the exit status that the program's table
// gives each finding of the closed set, and whether a text shows a magic in any letter case.
#pragma once

#include <string>
#include <string_view>

#include "finding.hpp"
#include "text.hpp"

namespace veycall::fuzz {

// The status of a finding named so; -1 for a word outside the closed set.
inline int statusOfFinding(std::string_view name) {
    for (const FindingRow& row : kFindings) {
        if (row.name == name) return row.exitStatus;
    }
    return -1;
}

inline bool shows(std::string text, const std::string& magic) {
    for (char& c : text) c = asciiLower(c);
    return text.find(magic) != std::string::npos;
}

}  // namespace veycall::fuzz
