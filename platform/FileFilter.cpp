#include "platform/FileFilter.h"

#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char OtherCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c - 'A' + 'a'); }

// The patterns of one filter, each as written and then case-blind; a
// case-blind form that an earlier pattern gave ("*.TXT;*.txt") is not
// repeated.
std::string CaseBlindPatternList(std::string_view list) {
    std::string out;
    std::vector<std::string> given;
    for (size_t start = 0; start <= list.size();) {
        const size_t semicolon = std::min(list.find(';', start), list.size());
        const std::string pattern = Trim(list.substr(start, semicolon - start));
        start = semicolon + 1;
        if (pattern.empty()) continue;
        if (!out.empty()) out += ';';
        out += pattern;
        const std::string blind = CaseBlindPattern(pattern);
        if (blind == pattern || std::find(given.begin(), given.end(), blind) != given.end()) continue;
        given.push_back(blind);
        out += ';' + blind;
    }
    return out;
}

}  // namespace

std::string CaseBlindPattern(std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '[') {
            // A class of the pattern's own is copied whole, up to its closing
            // bracket (a bracket right after the opening one or its ! or ^
            // belongs to the class).
            size_t end = i + 1;
            if (end < pattern.size() && (pattern[end] == '!' || pattern[end] == '^')) ++end;
            if (end < pattern.size() && pattern[end] == ']') ++end;
            end = pattern.find(']', end);
            if (end == std::string_view::npos) end = pattern.size() - 1;
            out.append(pattern.substr(i, end - i + 1));
            i = end;
        } else if (IsAsciiLetter(c)) {
            const char lower = c >= 'a' ? c : OtherCase(c);
            out += '[';
            out += lower;
            out += OtherCase(lower);
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string CaseBlindWildcard(std::string_view wildcard) {
    // A text without a bar is one list of patterns; otherwise descriptions
    // and pattern lists take turns, and the bars (an MFC filter's closing
    // "||" too) stay where they are.
    if (wildcard.find('|') == std::string_view::npos) return CaseBlindPatternList(wildcard);
    std::string out;
    bool patterns = false;
    for (size_t start = 0; start <= wildcard.size(); patterns = !patterns) {
        const size_t bar = std::min(wildcard.find('|', start), wildcard.size());
        const std::string_view part = wildcard.substr(start, bar - start);
        out += patterns ? CaseBlindPatternList(part) : std::string(part);
        if (bar < wildcard.size()) out += '|';
        start = bar + 1;
    }
    return out;
}

}  // namespace platform
