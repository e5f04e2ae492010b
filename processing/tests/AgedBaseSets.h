// The shared data sets with a truth, solved through the kinematic driver
// with their base thinned, shifted in time or damaged: the 5.29 km pair
// (GEONET 3034 and a Septentrio rover, a minute at 1 s, its published
// vector), the 1.2 m pair (five minutes, the peer's static vector), the
// simulated rovers (ten minutes, the simulation's truth) and the car
// (GEONET 3034 again, six minutes; its standing start against its
// published point, its drive against its own fixes over the whole base).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Record.h"
#include "obsio/RinexSignals.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"
#include "processing/tests/SpirentFiles.h"
#include "processing/tests/SpirentGaps.h"

namespace ptest {

enum class AgedSet { Pair5km, Pair1m, SimStatic, SimMoving, Car };

inline const char* AgedSetName(AgedSet s) {
    switch (s) {
    case AgedSet::Pair5km: return "5.29 km pair";
    case AgedSet::Pair1m: return "1.2 m pair";
    case AgedSet::SimStatic: return "simulated standing rover";
    case AgedSet::SimMoving: return "simulated moving rover";
    case AgedSet::Car: return "car";
    }
    return "";
}

// ---- a RINEX 3 observation file as its header and epochs ----

struct Rinex3Obs {
    std::vector<std::string> header;
    std::map<char, std::vector<std::string>> types;   // per system letter, in field order
    std::vector<RinexEpoch> epochs;
};

inline Rinex3Obs ReadRinex3Obs(const std::filesystem::path& from) {
    Rinex3Obs file;
    std::ifstream in(from);
    std::string line;
    char system = ' ';
    while (std::getline(in, line)) {
        file.header.push_back(line);
        if (line.find("SYS / # / OBS TYPES") != std::string::npos) {
            if (line[0] != ' ') system = line[0];
            for (size_t at = 7; at + 3 <= 58; at += 4) {
                const std::string code = line.substr(at, 3);
                if (code != "   ") file.types[system].push_back(code);
            }
        }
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

inline void WriteRinex3Obs(const Rinex3Obs& file, const std::filesystem::path& to) {
    std::ofstream out(to);
    for (const std::string& line : file.header) out << line << '\n';
    for (RinexEpoch e : file.epochs) {
        char count[4];
        std::snprintf(count, sizeof count, "%3zu", e.sats.size());
        e.head.replace(32, 3, count);
        out << e.head << '\n';
        for (const ObsLine& s : e.sats) out << s.text << '\n';
    }
}

// The epoch line's time of day (s).
inline double EpochHeadSeconds(const std::string& head) {
    int h = 0, m = 0;
    double s = 0.0;
    std::sscanf(head.c_str() + 13, "%d %d %lf", &h, &m, &s);
    return h * 3600.0 + m * 60.0 + s;
}

// The epoch line moved to another time of the same day.
inline void SetEpochHeadSeconds(std::string& head, double daySeconds) {
    const long tenthsOfUs = std::lround(daySeconds * 1e7);
    const int h = static_cast<int>(tenthsOfUs / 36000000000L);
    const int m = static_cast<int>(tenthsOfUs / 600000000L % 60);
    const double s = static_cast<double>(tenthsOfUs % 600000000L) / 1e7;
    char text[32];
    std::snprintf(text, sizeof text, " %02d %02d%11.7f", h, m, s);
    head.replace(12, 17, text);
}

// A field's value, or false where it is blank.
inline bool FieldValue(const ObsLine& line, size_t i, double& v) {
    const size_t at = 3 + 16 * i;
    if (line.text.size() < at + 14 || line.text.find_first_not_of(' ', at) >= at + 14) return false;
    v = std::stod(line.text.substr(at, 14));
    return true;
}

inline void SetFieldValue(ObsLine& line, size_t i, double v) {
    const size_t at = 3 + 16 * i;
    if (line.text.size() < at + 16) line.text.resize(at + 16, ' ');
    char field[32];
    std::snprintf(field, sizeof field, "%14.3f", v);
    line.text.replace(at, 14, field);
}

inline void BlankField(ObsLine& line, size_t i) {
    const size_t at = 3 + 16 * i;
    if (line.text.size() >= at + 14) line.text.replace(at, std::min<size_t>(16, line.text.size() - at), 16, ' ');
}

// The phase fields of a satellite's carrier slot (0 the first carrier, 1
// the second, as the program's reader takes them).
inline std::vector<size_t> PhaseFieldsOfSlot(const Rinex3Obs& file, char system, int slot) {
    std::vector<size_t> fields;
    const auto it = file.types.find(system);
    if (it == file.types.end()) return fields;
    for (size_t i = 0; i < it->second.size(); ++i) {
        const std::string& code = it->second[i];
        if (code[0] == 'L' && RinexSignalSlot(304, system, code[1]) == slot) fields.push_back(i);
    }
    return fields;
}

// The wavelength (m) of a phase field's band, for a GPS or Galileo
// satellite (0 for others).
inline double BandWavelength(char system, char band) {
    constexpr double c = 299792458.0;
    if (system == 'G' || system == 'J') {
        if (band == '1') return c / 1575.42e6;
        if (band == '2') return c / 1227.60e6;
        if (band == '5') return c / 1176.45e6;
    }
    if (system == 'E') {
        if (band == '1') return c / 1575.42e6;
        if (band == '5') return c / 1176.45e6;
        if (band == '7') return c / 1207.14e6;
        if (band == '8') return c / 1191.795e6;
        if (band == '6') return c / 1278.75e6;
    }
    if (system == 'C') {
        if (band == '2') return c / 1561.098e6;
        if (band == '7') return c / 1207.14e6;
        if (band == '6') return c / 1268.52e6;
    }
    return 0.0;
}

// Adds `cycles` to every phase of a satellite's carrier slot (a slip), and
// marks the lock lost there where `markLost`.
inline void SlipCarrier(ObsLine& line, const Rinex3Obs& file, int slot, double cycles, bool markLost) {
    for (const size_t i : PhaseFieldsOfSlot(file, line.text[0], slot)) {
        if (cycles != 0.0) line.AddToField(i, cycles);
        if (markLost) line.SetLossOfLock(i);
    }
}

// An ionosphere of `metresL1` on the first carrier laid on a satellite's
// line: every code delayed and every carrier advanced by it, the other
// bands (f1/f)^2 times over.
inline void AddIonosphere(ObsLine& line, const Rinex3Obs& file, double metresL1) {
    const char system = line.text[0];
    const auto types = file.types.find(system);
    if (types == file.types.end()) return;
    const double l1 = BandWavelength(system, system == 'C' ? '2' : '1');
    for (size_t i = 0; i < types->second.size(); ++i) {
        const std::string& code = types->second[i];
        const double lambda = BandWavelength(system, code[1]);
        if (lambda <= 0.0 || l1 <= 0.0) continue;
        const double iono = metresL1 * (lambda / l1) * (lambda / l1);
        if (code[0] == 'C') line.AddToField(i, iono);
        if (code[0] == 'L') line.AddToField(i, -iono / lambda);
    }
}

// The base as a receiver that does not steer its clock logs it: every
// epoch `offsetS` off the whole second, its codes and carriers those of
// that instant (laid through the four epochs around it on a cubic, which
// at a second's spacing keeps the satellites' paths to a tenth of a
// millimetre, and carried on it by milliseconds past the file's first and
// last epochs); signals that lack a neighbour are left blank.
inline void ShiftEpochs(Rinex3Obs& file, double offsetS) {
    if (offsetS == 0.0) return;
    const std::vector<RinexEpoch> source = file.epochs;
    std::vector<std::map<std::string, const ObsLine*>> bySat(source.size());
    for (size_t k = 0; k < source.size(); ++k)
        for (const ObsLine& l : source[k].sats) bySat[k][l.Sat()] = &l;
    const int whole = static_cast<int>(std::floor(offsetS));
    for (size_t k = 0; k < source.size(); ++k) {
        RinexEpoch& e = file.epochs[k];
        SetEpochHeadSeconds(e.head, EpochHeadSeconds(source[k].head) + offsetS);
        // The cubic's nodes: the epochs at whole - 1 .. whole + 2 from k.
        const long first = static_cast<long>(k) + whole - 1;
        for (ObsLine& line : e.sats) {
            const char system = line.text[0];
            const auto types = file.types.find(system);
            if (types == file.types.end()) continue;
            for (size_t i = 0; i < types->second.size(); ++i) {
                const char kind = types->second[i][0];
                if (kind != 'C' && kind != 'L') continue;
                double x[4], y[4];
                int n = 0;
                for (long j = first; j < first + 4; ++j) {
                    if (j < 0 || j >= static_cast<long>(source.size())) continue;
                    const auto it = bySat[j].find(line.Sat());
                    double v = 0.0;
                    if (it == bySat[j].end() || !FieldValue(*it->second, i, v)) continue;
                    x[n] = source[j].second - source[k].second;
                    y[n++] = v;
                }
                // Around the instant, or (at the file's first and last
                // epoch) a few hundredths of a second past its nodes.
                bool around = false;
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        around = around || (x[a] <= offsetS + 0.05 && x[b] >= offsetS - 0.05 && x[a] < x[b]);
                if (n < 2 || !around) {
                    BlankField(line, i);
                    continue;
                }
                double v = 0.0;
                for (int a = 0; a < n; ++a) {
                    double w = 1.0;
                    for (int b = 0; b < n; ++b)
                        if (b != a) w *= (offsetS - x[b]) / (x[a] - x[b]);
                    v += w * y[a];
                }
                SetFieldValue(line, i, v);
            }
        }
    }
}

// ---- the data sets ----

struct AgedSetFiles {
    std::filesystem::path base, rover;
    std::vector<std::filesystem::path> navs;
};

inline AgedSetFiles FilesOf(AgedSet s) {
    const auto sept = vtest::TestDataFile("static/cssrlib_sept_3034_2021");
    const auto car = vtest::TestDataFile("kinematic/cssrlib_car_3034_2021_265");
    const auto sim = SpirentDir();
    const std::vector<std::filesystem::path> simNavs = {sim / "RINEX_GN_Spirent.23N", sim / "RINEX_EN_Spirent.23L"};
    switch (s) {
    case AgedSet::Pair5km: return {sept / "3034078M1.21O", sept / "SEPT078M1.21O", {sept / "SEPT078M.21P"}};
    case AgedSet::Pair1m: return {PairDir() / "base.obs", PairDir() / "rover.obs", {PairDir() / "base.nav"}};
    case AgedSet::SimStatic:
        return {sim / "Base-static_MO_Spirent.obs", sim / "Rover-static-2km-east_MO_Spirent.obs", simNavs};
    case AgedSet::SimMoving: return {sim / "Base-static_MO_Spirent.obs", sim / "Rover-dynamic_MO_Spirent.obs", simNavs};
    case AgedSet::Car: return {car / "3034265G.21O", car / "SEPT265G.21O", {car / "SEPT2650.21P"}};
    }
    return {};
}

// What a run's base and rover look like.
struct BaseShape {
    int everyS = 1;              // the base keeps its epochs at this interval
    int phaseS = 0;              // from this second of the file
    int roverFromS = 0;          // the rover's first second
    double offsetS = 0.0;        // the base logs this far off the whole second
    uint32_t systems = 0;        // 0: the set's own
    // A change of each base epoch kept (slips, damage); false drops it.
    std::function<bool(RinexEpoch&, const Rinex3Obs&)> edit;
    // A change of each rover epoch (the same ionosphere as the base's).
    std::function<void(RinexEpoch&, const Rinex3Obs&)> editRover;
    // A change of the kept base epochs as a whole (a copy, an order).
    std::function<void(Rinex3Obs&)> editAll;
};

struct FixAt {
    double t = 0.0;         // GPS second of week
    XYZ vector;             // base to rover
    double offM = 0.0;      // from the truth (3D)
    double ageS = 0.0;      // since the last base epoch
    bool judged = true;     // false: the car's drive where its whole-base run has no fix
};

struct AgedOutcome {
    std::vector<std::string> messages;   // the run's output lines
    int records = 0;
    int fixed = 0;
    int beyond = 0;          // fixes beyond the bound
    int right = 0;           // fixes within it
    double worst = 0.0;      // m
    double worstAt = 0.0;
    std::vector<FixAt> fixes;
};

// The car's published standing point less base 3034's published position.
inline const XYZ kCarStandingVector(-3961953.0189 - -3959400.6303, 3381199.0224 - 3385704.5092,
                                    3668915.4170 - 3667523.1085);
// The car stands on it for its first 35 s (from 06:30:00 on a Wednesday).
inline constexpr double kCarFirstS = 3 * 86400.0 + 6.5 * 3600.0;
inline constexpr double kCarStandsS = 35.0;
// The 5.29 km pair: base 3034 to the rover from the published coordinates.
inline const XYZ kPair5kmVector(-2708.042, -4394.959, 1155.527);

inline constexpr double kAgedFixWithinM = 0.030;
inline constexpr double kCarDriveWithinM = 0.045;

// The fixes of a run, unjudged: their time, vector and base data age.
inline AgedOutcome SolveAgedSetFixes(AgedSet set, const BaseShape& shape, XYZ& basePosition) {
    namespace fs = std::filesystem;
    const AgedSetFiles files = FilesOf(set);
    const fs::path folder = vtest::TestScratchFolder("aged-base-set");
    const fs::path base = folder / "base.obs", rover = folder / "rover.obs";
    Rinex3Obs b = ReadRinex3Obs(files.base);
    ShiftEpochs(b, shape.offsetS);
    std::vector<RinexEpoch> kept;
    for (RinexEpoch& e : b.epochs) {
        if (e.second < shape.phaseS || (e.second - shape.phaseS) % shape.everyS != 0) continue;
        if (shape.edit && !shape.edit(e, b)) continue;
        kept.push_back(e);
    }
    b.epochs = kept;
    if (shape.editAll) shape.editAll(b);
    std::vector<double> baseTimes;
    for (const RinexEpoch& e : b.epochs) baseTimes.push_back(EpochHeadSeconds(e.head));
    std::sort(baseTimes.begin(), baseTimes.end());
    WriteRinex3Obs(b, base);
    // The copies are named as no RINEX set is, so that the reader looks
    // for no companion navigation files beside them.
    fs::path roverFile = files.rover;
    if (shape.roverFromS > 0 || shape.editRover || set == AgedSet::Pair5km || set == AgedSet::Car) {
        Rinex3Obs r = ReadRinex3Obs(files.rover);
        std::vector<RinexEpoch> keptRover;
        for (RinexEpoch& e : r.epochs) {
            if (e.second < shape.roverFromS) continue;
            if (shape.editRover) shape.editRover(e, r);
            keptRover.push_back(e);
        }
        r.epochs = keptRover;
        WriteRinex3Obs(r, rover);
        roverFile = rover;
    }
    QuietRun run;
    EXPECT_TRUE(OpenWithNavigation(run.base, base, files.navs));
    EXPECT_TRUE(OpenWithNavigation(run.rover, roverFile, files.navs));
    run.settings.sampleIntervalMs = 1000;
    if (set == AgedSet::SimStatic || set == AgedSet::SimMoving) {
        run.settings.elevationMaskDeg = 10;
        run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
        run.settings.tropoModel = 0;
        run.settings.ionoModel = 0;
    }
    if (shape.systems != 0) run.settings.systemMask = shape.systems;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    basePosition = run.base.GetXyz();
    AgedOutcome o;
    o.messages = run.view.messages;
    o.records = run.baseline.GetRecordCount();
    for (int i = 0; i < o.records; ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++o.fixed;
        FixAt f;
        f.t = r.GetTime();
        f.vector = r.GetVector();
        const double day = std::fmod(f.t, 86400.0);
        const auto at = std::upper_bound(baseTimes.begin(), baseTimes.end(), day + 0.0005);
        f.ageS = at == baseTimes.begin() ? -1.0 : day - *(at - 1);
        o.fixes.push_back(f);
    }
    return o;
}

using CarFixes = std::map<long, XYZ>;   // ms of week -> vector of the whole-base fix

// The car's fixes over its whole base, a run per system mask and start.
inline const CarFixes& CarWholeBaseFixes(uint32_t systems, int roverFromS) {
    static std::map<std::pair<uint32_t, int>, CarFixes> cache;
    const auto key = std::make_pair(systems, roverFromS);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    BaseShape whole;
    whole.systems = systems;
    whole.roverFromS = roverFromS;
    XYZ base;
    const AgedOutcome o = SolveAgedSetFixes(AgedSet::Car, whole, base);
    CarFixes& fixes = cache[key];
    for (const FixAt& f : o.fixes) fixes[std::lround(f.t * 1000.0)] = f.vector;
    return fixes;
}

// A run measured against its set's truth.
inline AgedOutcome SolveAgedSet(AgedSet set, const BaseShape& shape) {
    XYZ basePosition;
    AgedOutcome o = SolveAgedSetFixes(set, shape, basePosition);
    XYZ pairVector;
    if (set == AgedSet::Pair1m) {
        EXPECT_TRUE(PeerStaticBaseline(pairVector));
    }
    if (set == AgedSet::Pair5km) pairVector = kPair5kmVector;
    static SpirentTruth* truth = nullptr;
    if (set == AgedSet::SimMoving && truth == nullptr) {
        truth = new SpirentTruth;
        EXPECT_TRUE(truth->Load());
    }
    const CarFixes* drive = set == AgedSet::Car ? &CarWholeBaseFixes(shape.systems, shape.roverFromS) : nullptr;
    for (FixAt& f : o.fixes) {
        double bound = kAgedFixWithinM;
        switch (set) {
        case AgedSet::Pair5km:
        case AgedSet::Pair1m: f.offM = (f.vector - pairVector).Length(); break;
        case AgedSet::SimStatic: f.offM = (basePosition + f.vector - kStaticRover).Length(); break;
        case AgedSet::SimMoving: {
            XYZ at;
            if (!truth->At(f.t, at)) ADD_FAILURE() << "no truth at " << f.t;
            f.offM = (basePosition + f.vector - at).Length();
            break;
        }
        case AgedSet::Car:
            if (std::fmod(f.t, 604800.0) - kCarFirstS < kCarStandsS - 0.5) {
                f.offM = (f.vector - kCarStandingVector).Length();
            } else if (const auto it = drive->find(std::lround(f.t * 1000.0)); it != drive->end()) {
                f.offM = (f.vector - it->second).Length();
                bound = kCarDriveWithinM;
            } else {
                f.judged = false;
            }
            break;
        }
        if (!f.judged) continue;
        if (f.offM > o.worst) {
            o.worst = f.offM;
            o.worstAt = f.t;
        }
        if (f.offM > bound)
            ++o.beyond;
        else
            ++o.right;
    }
    return o;
}

}  // namespace ptest
