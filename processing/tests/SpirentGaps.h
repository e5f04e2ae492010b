// Gaps cut into the simulated static rover 2 km east of its base: its
// RINEX file rewritten epoch by epoch into a test's own folder, and what the
// library's log says the bridge did in each epoch.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "processing/tests/Rinex3Rewrite.h"
#include "processing/tests/SpirentFiles.h"

namespace ptest {

// The rover's place, 2 km east of the base (the simulation's input).
inline const XYZ kStaticRover(4156857.1195929, 673209.028774142, 4774767.03105544);
// Seconds into the run where each gap starts: the run is fixed by then, and
// G13 has set (at 299 s): a saved epoch that still held it would leave
// fewer than 85 % of its satellites to match.
inline constexpr int kGapStart = 360;

// Rewrites one observation file of the set epoch by epoch into folder,
// under its own name; the new file's path. The set's files start at
// 10:00:00, the epochs' seconds count from there.
inline std::filesystem::path WriteSpirentFile(const std::filesystem::path& folder, const std::string& fileName,
                                              const Rewrite& rewrite, const HeaderRewrite& header = nullptr) {
    const std::filesystem::path name = folder / fileName;
    RewriteRinex3File(SpirentDir() / fileName, name, rewrite, header);
    return name;
}

// Rewrites the rover file epoch by epoch into folder; the new file's path.
inline std::filesystem::path WriteStaticRover(const std::filesystem::path& folder, const Rewrite& rewrite) {
    return WriteSpirentFile(folder, "Rover-static-2km-east_MO_Spirent.obs", rewrite);
}

// Carrier field indexes of the rover file: GPS L1C, L2X, L5I; Galileo
// L1B, L1C, L5I, L5Q, L7I, L7Q, L8I, L8Q.
inline const std::vector<size_t> kGpsCarriers = {1, 5, 9};
inline const std::vector<size_t> kGalileoCarriers = {1, 5, 9, 13, 17, 21, 25, 29};

inline void LoseLock(ObsLine& s) {
    for (size_t i : s.Sat()[0] == 'G' ? kGpsCarriers : kGalileoCarriers) s.SetLossOfLock(i);
}

// (a) every satellite lost for 20 s; the receiver flags the lost lock.
inline bool AllLost(RinexEpoch& e) {
    if (e.second >= kGapStart && e.second < kGapStart + 20) return false;
    if (e.second == kGapStart + 20)
        for (ObsLine& s : e.sats) LoseLock(s);
    return true;
}

// (b) every other satellite lost for 30 s.
inline bool HalfLost(RinexEpoch& e) {
    std::vector<ObsLine> kept;
    for (size_t i = 0; i < e.sats.size(); ++i) {
        const bool lost = i % 2 == 1;
        if (lost && e.second >= kGapStart && e.second < kGapStart + 30) continue;
        kept.push_back(e.sats[i]);
        if (lost && e.second == kGapStart + 30) LoseLock(kept.back());
    }
    e.sats = kept;
    return true;
}

// (c) G15's first carrier slips by 7 cycles, unflagged, the other carriers
// run on.
inline bool OneSlip(RinexEpoch& e) {
    if (e.second < kGapStart) return true;
    for (ObsLine& s : e.sats)
        if (s.Sat() == "G15") s.AddToField(1, 7.0);
    return true;
}

// What the library's log says of the bridge. Each epoch's text ends with
// its GGA line (UTC, 18 s behind GPS time); an epoch whose text has the
// bridge's L1 fix was fixed by the bridge, which the library reports as a
// fix not yet confirmed.
struct BridgeLog {
    std::set<int> bridgedSeconds;   // seconds into the run (from 10:00:00 GPS time)
    int saves = 0, matches = 0, fixes = 0;
};

inline BridgeLog ReadBridgeLog(const std::vector<std::string>& log) {
    BridgeLog b;
    bool bridgeFixed = false;
    for (const std::string& line : log) {
        b.saves += line.find("-- Save Bridge[") != std::string::npos;
        b.matches += line.find("-- Bridge[") != std::string::npos;
        if (line.find(" L1 fixed!") != std::string::npos) bridgeFixed = true;
        int hh = 0, mm = 0;
        double ss = 0.0;
        if (std::sscanf(line.c_str(), "$GPGGA,%2d%2d%lf,", &hh, &mm, &ss) == 3) {
            if (bridgeFixed)
                b.bridgedSeconds.insert(static_cast<int>(std::lround((hh - 10) * 3600.0 + mm * 60.0 + ss)) + 18);
            b.fixes += bridgeFixed;
            bridgeFixed = false;
        }
    }
    return b;
}

}  // namespace ptest
