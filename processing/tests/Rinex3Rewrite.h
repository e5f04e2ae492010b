// A RINEX 3 observation file rewritten epoch by epoch into a test's own
// folder: the tests cut gaps into real files, drop satellites from some
// epochs or lay an atmosphere over them, each through one rewrite of an
// epoch.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ptest {

// One observation line of a RINEX 3 file: its 16-character fields.
struct ObsLine {
    std::string text;
    std::string Sat() const { return text.substr(0, 3); }
    // Field i (0-based) holds value (14), loss-of-lock (1), strength (1).
    void SetLossOfLock(size_t i) {
        const size_t at = 3 + 16 * i + 14;
        if (text.size() > at) text[at] = '1';
    }
    // Adds to field i's value (cycles or metres); a blank field stays blank.
    void AddToField(size_t i, double amount) {
        const size_t at = 3 + 16 * i;
        if (text.size() < at + 14 || text.find_first_not_of(' ', at) >= at + 14) return;
        const double v = std::stod(text.substr(at, 14)) + amount;
        char field[32];
        std::snprintf(field, sizeof field, "%14.3f", v);
        text.replace(at, 14, field);
    }
};

struct RinexEpoch {
    std::string head;   // the "> ..." line
    int second = 0;     // since the file's first epoch (no midnight crossed)
    std::vector<ObsLine> sats;
};

// How a rewrite changes one epoch: false drops the epoch altogether.
using Rewrite = std::function<bool(RinexEpoch&)>;

// How a rewrite changes one header line (the interval of a thinned file).
using HeaderRewrite = std::function<void(std::string&)>;

// A RINEX 3 observation file read once: its header lines and its epochs,
// for tables that write many changed copies of it.
struct Rinex3File {
    std::vector<std::string> header;
    std::vector<RinexEpoch> epochs;
};

inline Rinex3File ReadRinex3File(const std::filesystem::path& from) {
    Rinex3File file;
    std::ifstream in(from);
    std::string line;
    while (std::getline(in, line)) {
        file.header.push_back(line);
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    double first = -1.0;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0) {
            RinexEpoch e;
            e.head = line;
            int h = 0, m = 0;
            double s = 0.0;
            std::sscanf(line.c_str() + 13, "%d %d %lf", &h, &m, &s);
            const double t = h * 3600.0 + m * 60.0 + s;
            if (first < 0.0) first = t;
            e.second = static_cast<int>(std::lround(t - first));
            file.epochs.push_back(e);
        } else if (!file.epochs.empty()) {
            file.epochs.back().sats.push_back({line});
        }
    }
    return file;
}

// Writes the file read to `to` with each epoch rewritten (on a copy); the
// epoch line's satellite count follows the rewrite.
inline void WriteRinex3File(const Rinex3File& file, const std::filesystem::path& to, const Rewrite& rewrite,
                            const HeaderRewrite& header = nullptr) {
    std::ofstream out(to);
    for (std::string line : file.header) {
        if (header) header(line);
        out << line << '\n';
    }
    for (RinexEpoch e : file.epochs) {
        if (!rewrite(e)) continue;
        char count[4];
        std::snprintf(count, sizeof count, "%3zu", e.sats.size());
        e.head.replace(32, 3, count);
        out << e.head << '\n';
        for (const ObsLine& s : e.sats) out << s.text << '\n';
    }
}

// Writes the file `from` to `to` with each epoch rewritten; the epoch
// line's satellite count follows the rewrite.
inline void RewriteRinex3File(const std::filesystem::path& from, const std::filesystem::path& to,
                              const Rewrite& rewrite, const HeaderRewrite& header = nullptr) {
    WriteRinex3File(ReadRinex3File(from), to, rewrite, header);
}

}  // namespace ptest
