// A small reader of ASCII DXF files for the tests, written apart from the
// writers: the file as (group code, value) pairs, with every line checked
// to end in CR LF and every code line to be a whole number.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reports/tests/ReportTestSupport.h"

namespace dxftest {

struct Group {
    int code = 0;
    std::string value;
    friend bool operator==(const Group&, const Group&) = default;
};
using Groups = std::vector<Group>;

inline void PrintTo(const Group& g, std::ostream* os) { *os << g.code << ":" << g.value; }

inline Groups Parse(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << "last line without a line end";
            break;
        }
        if (lf == start || bytes[lf - 1] != '\r') ADD_FAILURE() << "line " << lines.size() + 1 << " ends without CR LF";
        lines.push_back(bytes.substr(start, lf - start - (lf > start && bytes[lf - 1] == '\r' ? 1 : 0)));
        start = lf + 1;
    }
    if (lines.size() % 2 != 0) ADD_FAILURE() << "odd number of lines: " << lines.size();
    Groups groups;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        char* end = nullptr;
        const long code = std::strtol(lines[i].c_str(), &end, 10);
        if (lines[i].empty() || *end != '\0' || lines[i][0] == ' ')
            ADD_FAILURE() << "group code line " << i + 1 << " is not a number: '" << lines[i] << "'";
        groups.push_back({static_cast<int>(code), lines[i + 1]});
    }
    return groups;
}

inline Groups ReadFile(const std::filesystem::path& path) { return Parse(reporttest::ReadAll(path)); }

// The groups of every entity of one type (from its "0 NAME" group to the
// next group 0), in file order.
inline std::vector<Groups> Entities(const Groups& groups, const std::string& name) {
    std::vector<Groups> out;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].code != 0 || groups[i].value != name) continue;
        Groups entity{groups[i]};
        for (size_t j = i + 1; j < groups.size() && groups[j].code != 0; ++j) entity.push_back(groups[j]);
        out.push_back(entity);
    }
    return out;
}

// The codes of a run of groups, in order.
inline std::vector<int> Codes(const Groups& groups) {
    std::vector<int> codes;
    for (const Group& g : groups) codes.push_back(g.code);
    return codes;
}

// The value of the first group with this code; empty when there is none.
inline std::string ValueOf(const Groups& groups, int code) {
    for (const Group& g : groups)
        if (g.code == code) return g.value;
    return {};
}

}  // namespace dxftest
