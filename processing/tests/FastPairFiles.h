// The shared 1.2 m pair's observation files made faster than they were
// logged: between each two of its whole seconds the epochs of a faster
// receiver, every value carried on in a straight line (over a second the
// satellites' paths bend by centimetres alike at both ends of 1.2 m), the
// loss-of-lock marks of a second kept at its own epoch.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "processing/tests/QuietRouteSolve.h"

namespace ptest {

struct PairSecond {
    int second = 0;   // from 08:20:00
    std::map<std::string, std::string> lines;   // satellite -> its observation line
};

// The 16-character fields of an observation line after its satellite.
inline std::string InterpolatedLine(const std::string& a, const std::string& b, double f) {
    std::string out = a.substr(0, 3);
    for (size_t at = 3; at < a.size(); at += 16) {
        const std::string fa = a.substr(at, 16), fb = at < b.size() ? b.substr(at, 16) : std::string();
        const bool blankA = fa.find_first_not_of(' ') >= std::min<size_t>(14, fa.size());
        const bool blankB = fb.size() < 14 || fb.find_first_not_of(' ') >= 14;
        if (blankA || blankB) {
            out += std::string(fa.size(), ' ');
            continue;
        }
        const double va = std::stod(fa.substr(0, 14)), vb = std::stod(fb.substr(0, 14));
        char value[32];
        std::snprintf(value, sizeof value, "%14.3f", va + (vb - va) * f);
        out += value;
        // Loss of lock belongs to the second's own epoch; the strength stays.
        if (fa.size() > 14) out += f == 0.0 ? fa[14] : ' ';
        if (fa.size() > 15) out += fa[15];
    }
    return out;
}

// Writes the pair's file `name` to `to` with epochs every stepMs over the
// seconds [fromS, fromS + seconds] from 08:20:00. False when it cannot.
inline bool WriteFastPairFile(const std::filesystem::path& to, const std::string& name, int stepMs, int fromS,
                              int seconds) {
    std::ifstream in(PairDir() / name);
    std::ofstream out(to);
    if (!in || !out) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("INTERVAL") != std::string::npos) {
            char interval[16];
            std::snprintf(interval, sizeof interval, "%10.3f", stepMs / 1000.0);
            line.replace(0, 10, interval);
        }
        out << line << '\n';
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    std::vector<PairSecond> kept;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            const int second =
                (std::stoi(line.substr(16, 2)) - 20) * 60 + static_cast<int>(std::stod(line.substr(18, 11)) + 0.5);
            if (second > fromS + seconds) break;
            kept.push_back({second, {}});
        } else if (!kept.empty() && line.size() > 3) {
            kept.back().lines[line.substr(0, 3)] = line;
        }
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const PairSecond& a = kept[k];
        if (a.second < fromS) continue;
        const bool last = k + 1 == kept.size() || kept[k + 1].second != a.second + 1;
        for (int ms = 0; ms < (last ? 1 : 1000); ms += stepMs) {
            std::vector<std::string> lines;
            for (const auto& [sat, text] : a.lines) {
                if (ms == 0) {
                    lines.push_back(text);
                } else if (const auto b = kept[k + 1].lines.find(sat); b != kept[k + 1].lines.end()) {
                    lines.push_back(InterpolatedLine(text, b->second, ms / 1000.0));
                }
            }
            const int totalMs = a.second * 1000 + ms;
            char head[64];
            std::snprintf(head, sizeof head, "> 2024 06 24 08 %02d%11.7f  0%3zu", 20 + totalMs / 60000,
                          (totalMs % 60000) / 1000.0, lines.size());
            out << head << '\n';
            for (const std::string& l : lines) out << l << '\n';
        }
    }
    return out.good();
}

}  // namespace ptest
