#include "obs/ObsEpochWriter.h"

#include <cmath>
#include <memory>
#include <vector>

#include "api/ConvTime.h"
#include "api/GlobalParam.h"
#include "obs/ObsGroups.h"
#include "obs/RinexText.h"

namespace obsmill {

namespace {
constexpr double kTiny = 1e-20;
constexpr double kGalileoE5aCodeOffsetM = 10.0;

// Comparison slot of a phase slot for the loss-of-lock indicator.
int CompareSlot(int slot) {
    if (slot == 1 || slot == 3) return 1;
    if (slot == 2) return 2;
    return 0;
}

// Strength of second-frequency phases is graded 10 dB higher.
int PhaseStrength(int slot, int cn0) { return (slot == 1 || slot == 3) ? cn0 + 10 : cn0; }

void AppendBlank(std::string& line) { line.append(16, ' '); }

// F14.3 and two blanks; an absent value is all blanks.
void AppendValue(std::string& line, double v) {
    if (std::fabs(v) < kTiny) return AppendBlank(line);
    AppendFixed(line, v, 14, 3);
    line.append(2, ' ');
}

// F14.3, the loss-of-lock indicator and the strength digit.
void AppendPhase(std::string& line, double v, char lli, char digit) {
    if (std::fabs(v) < kTiny) return AppendBlank(line);
    AppendFixed(line, v, 14, 3);
    line += lli;
    line += digit;
}

// Slots 0 and 1 are the two carriers of a RINEX 2 record.
constexpr int kRinex2Slots = 2;

// Whether the satellite has a pseudorange or a carrier phase of a signal
// its record has types for. A satellite the receiver tracked on one signal
// other than the first carrier's (a BDS satellite on B2I alone, a Galileo
// one on E5b alone) is observed as much as any: the program reads it, and
// so must its RINEX file.
bool HasWrittenSignal(const tagOutEpoch& out, int s, SatSystem sys, bool rinex3) {
    for (int k = 0; k < kSlotCount; ++k) {
        const tagSignalObs& o = out.obs[s][k];
        if (o.pseudorangeM == 0.0 && o.phaseCycles == 0.0) continue;
        if (rinex3 ? Rinex3HasSlot(sys, k, out.l2c) : k < kRinex2Slots) return true;
    }
    return false;
}

// The compact epoch of the satellites that are written: an observation
// the record carries, an index in range and a system switched on. RINEX 2
// keeps slots 0-2 and no QZSS.
std::unique_ptr<tagCompactEpoch> BuildCompact(const tagOutEpoch& out, bool rinex3) {
    const int slotsKept = rinex3 ? kSlotCount : 3;
    auto compact = std::make_unique<tagCompactEpoch>();
    tagCompactEpoch& c = *compact;
    const CGlobalParam& p = GlobalParam();
    for (int i = 0; i < out.satCount && i < kStoreListSize; ++i) {
        const int s = out.list[i];
        if (s < 1 || s >= kSatIndexCount) continue;
        const SatSystem sys = SystemOfIndex(s);
        if (sys == SatSystem::None || (sys == SatSystem::Qzss && !rinex3) || !IsSystemOn(sys, p)) continue;
        if (!HasWrittenSignal(out, s, sys, rinex3)) continue;
        if (c.satCount >= kEpochCapacity) break;
        const int j = c.satCount++;
        c.sats[j] = uint8_t(s);
        for (int k = 0; k < slotsKept; ++k) c.obs[j][k] = out.obs[s][k];
    }
    c.timeS = out.timeS;
    c.week = out.week;
    c.hasData = out.hasData;
    return compact;
}

std::string SatId(int index) { return Format("%c%02d", RinexLetter(SystemOfIndex(index)), RinexNumberOfIndex(index)); }

CalendarTime EpochCalendar(const tagCompactEpoch& c) {
    double t = c.timeS;
    int week = c.week;
    AdjustEpochTime(t, week);
    return GpsTimeToCalendar(week, t);
}
}  // namespace

char StrengthDigit(int c) {
    if (c < 16 || c > 71) return ' ';
    if (c >= 48) return '9';
    if (c <= 25) return '1';
    return char('0' + (c - 20) / 3);
}

char LossOfLockIndicator(int j, int compareSlot, tagCompactEpoch& previous, const tagCompactEpoch& current) {
    double dt = current.timeS - previous.timeS;
    if (dt < -302400.0) dt += 604800.0;
    if (dt < 0.0) ClearCompactEpoch(previous);
    if (previous.satCount == 0) return '4';   // nothing to compare with
    const int pj = previous.Find(current.sats[j]);
    if (pj < 0) return '5';
    if (std::fabs(current.obs[j][compareSlot].phaseCycles) < kTiny ||
        std::fabs(previous.obs[pj][compareSlot].phaseCycles) < kTiny)
        return '5';
    const int lock = current.obs[j][compareSlot].lockTimeS;
    if (lock >= 1 && lock <= 199 && lock < static_cast<int>(std::trunc(dt * 10.0))) return '5';
    return '4';
}

void AdjustEpochTime(double& t, int& week) {
    if (t - std::floor(t) - 0.9999999 > 4e-8) {
        t += 5e-8;
        if (t > 604800.0) {
            t -= 604800.0;
            ++week;
        }
    }
    const double x = t * 100.0;
    const double r = RoundHalfAway(x);
    const double d = std::fabs(x - r);
    if (d > 1e-10 && d < 1e-4) t = r / 100.0;
}

void WriteRinex2Epoch(const tagOutEpoch& out, tagEpochStore& store, const std::string& path) {
    const auto c = BuildCompact(out, false);
    if (c->satCount == 0) return;
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    const CalendarTime ct = EpochCalendar(*c);
    std::string line = Format(" %02d%3d%3d%3d%3d%11.7f%3d%3d", ct.year % 100, ct.month, ct.day, ct.hour, ct.minute,
                              ct.second, 0, int(c->satCount));
    for (int j = 0; j < c->satCount; ++j) {
        if (j > 0 && j % 12 == 0) {
            f.Line(line + std::string(12, ' '));
            line = std::string(32, ' ');
        }
        line += SatId(c->sats[j]);
    }
    f.Line(PadRight(line, 80));

    const std::vector<Rinex2Type> types = Rinex2Types(GlobalParam());
    // Without observation types a satellite has no record lines at all.
    for (int j = 0; j < c->satCount && !types.empty(); ++j) {
        std::string values;
        int onLine = 0;
        for (const Rinex2Type& t : types) {
            if (onLine == 5) {
                f.Line(values);
                values.clear();
                onLine = 0;
            }
            const tagSignalObs& o = c->obs[j][t.slot];
            switch (t.kind) {
            case ObsKind::Code: AppendValue(values, o.pseudorangeM); break;
            case ObsKind::Strength: AppendValue(values, o.cn0DbHz); break;
            case ObsKind::Doppler: AppendValue(values, o.dopplerHz); break;
            case ObsKind::Phase:
                AppendPhase(values, o.phaseCycles, LossOfLockIndicator(j, t.slot, store.previous, *c),
                                     StrengthDigit(PhaseStrength(t.slot, o.cn0DbHz)));
                break;
            }
            ++onLine;
        }
        f.Line(values);
    }
    store.previous = *c;
}

void WriteRinex3Epoch(const tagOutEpoch& out, tagEpochStore& store, const std::string& path, int versionCode) {
    const auto c = BuildCompact(out, true);
    if (c->hasData == 0 || c->satCount == 0) return;
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    const CalendarTime ct = EpochCalendar(*c);
    // Date fields are I2.2 (zero-padded) in RINEX 3 epoch lines.
    f.Line(Format("> %04d %02d %02d %02d %02d%11.7f%3d%3d", ct.year, ct.month, ct.day, ct.hour, ct.minute, ct.second,
                  0, int(c->satCount)));

    const CGlobalParam& p = GlobalParam();
    for (int j = 0; j < c->satCount; ++j) {
        const SatSystem sys = SystemOfIndex(c->sats[j]);
        std::string line = SatId(c->sats[j]);
        for (const ObsType& t : Rinex3Types(sys, p, out.l2c, versionCode)) {
            const int slot = t.group->slot;
            if (slot < 0) {
                AppendBlank(line);
                continue;
            }
            const tagSignalObs& o = c->obs[j][slot];
            switch (t.kind) {
            case ObsKind::Code: {
                double pr = o.pseudorangeM;
                if (sys == SatSystem::Galileo && slot == 2 && std::fabs(pr) >= kTiny) pr += kGalileoE5aCodeOffsetM;
                AppendValue(line, pr);
                break;
            }
            case ObsKind::Strength: AppendValue(line, o.cn0DbHz); break;
            case ObsKind::Doppler: AppendValue(line, o.dopplerHz); break;
            case ObsKind::Phase:
                AppendPhase(line, o.phaseCycles, LossOfLockIndicator(j, CompareSlot(slot), store.previous, *c),
                                   StrengthDigit(PhaseStrength(slot, o.cn0DbHz)));
                break;
            }
        }
        f.Line(line);
    }
    store.previous = *c;
}

}  // namespace obsmill
