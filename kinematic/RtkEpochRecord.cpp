#include "RtkEpochRecord.h"

#include "KinraTypes.h"
#include "SatIndex.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekSeconds = 604800.0;
// Kept epochs older than this are not differenced.
constexpr double kDownScale = -0.00390625;  // -1/256
constexpr double kAbsent = 1e-20;
constexpr int kTieCycle = 40;
constexpr double kTieStep = 1e-10;
// GPS second-frequency signals are weaker; they need at least this.
constexpr int kGpsF2SnrThreshold = 18;
constexpr int kGpsSystem = 0;

// The entry count of a record, bounded to the 40 entries it can hold.
int Entries(const tag_RtkEpoch_V3& e)
{
    if (e.satCount < 0)
        return 0;
    return e.satCount > kMaxEpochSats ? kMaxEpochSats : e.satCount;
}

int FindEntry(const tag_RtkEpoch_V3& e, uint8_t sat)
{
    const int n = Entries(e);
    for (int j = 0; j < n; ++j) {
        if (e.satId[j] == sat)
            return j;
    }
    return -1;
}

bool SingleValidSignal(uint8_t flags)
{
    return (flags & 3) == 1;
}

}  // namespace

void RtkEpochRecord::KeepEpoch(const tag_RtkEpoch_V3& current)
{
    epoch.satCount = Entries(current);
    epoch.timeOfWeekS = current.timeOfWeekS;
    std::memcpy(epoch.sysSignal, current.sysSignal, sizeof epoch.sysSignal);
    std::memcpy(epoch.approxPos, current.approxPos, sizeof epoch.approxPos);
    std::memcpy(epoch.clockTerms, current.clockTerms, sizeof epoch.clockTerms);
    for (double& v : epoch.velocity)
        v = 0.0;
    epoch.timeGapS = 0.0;
    for (int i = 0; i < epoch.satCount; ++i) {
        epoch.satId[i] = current.satId[i];
        epoch.sigFlags[0][i] = current.sigFlags[0][i];
        for (int f = 0; f < 3; ++f) {
            epoch.code[f][i] = current.code[f][i];
            epoch.carrier[f][i] = current.carrier[f][i];
            epoch.snr[f][i] = current.snr[f][i];
            epoch.lockCount[f][i] = current.lockCount[f][i];
        }
    }
}

bool RtkEpochRecord::CarrierDelta(int snrThreshold, double keptCarrier, uint8_t keptSnr, uint16_t keptLock,
                                  double carrier, uint8_t snr, uint16_t lock, double& delta)
{
    if (std::fabs(keptCarrier) <= kAbsent || std::fabs(carrier) <= kAbsent) {
        delta = 0.0;
        return true;
    }
    const bool valid = keptSnr > snrThreshold && snr > snrThreshold && keptLock == lock;
    if (carrier == keptCarrier) {
        // A zero difference would read as "absent" downstream.
        tieCounter = (tieCounter + 1) % kTieCycle;
        delta = tieCounter * kTieStep;
    } else {
        delta = carrier - keptCarrier;
    }
    return !valid;
}

int RtkEpochRecord::MakeDifferenceEpoch(bool unitScale, int snrThreshold, int elevationThreshold,
                                        const tag_RtkEpoch_V3& current, RtkEpochRecord& out)
{
    const double k = unitScale ? 1.0 : kDownScale;
    if (epoch.timeOfWeekS < 0.0 || epoch.timeOfWeekS > kWeekSeconds)
        Reset();
    out.Reset();

    double gap = current.timeOfWeekS - epoch.timeOfWeekS;
    if (gap < 0.0)
        gap += kWeekSeconds;

    tag_RtkEpoch_V3& o = out.epoch;
    o.timeOfWeekS = current.timeOfWeekS;
    std::memcpy(o.clockTerms, current.clockTerms, sizeof o.clockTerms);
    std::memcpy(o.velocity, current.velocity, sizeof o.velocity);
    std::memcpy(o.approxPos, current.approxPos, sizeof o.approxPos);
    o.timeGapS = gap;
    o.satCount = Entries(current);

    const bool differenced = gap >= 0.0 && WithinStepReach(gap);
    const int32_t* basePos = differenced ? epoch.approxPos : current.approxPos;
    for (int a = 0; a < 3; ++a)
        o.basePosM[a] = basePos[a];

    int kept = 0;
    for (int i = 0; i < o.satCount; ++i) {
        const int system = SatSystemOf(current.satId[i]);
        if (system < 0 || (differenced && current.satElevation[i] < elevationThreshold))
            continue;
        const int threshold[3] = {snrThreshold, system == kGpsSystem ? kGpsF2SnrThreshold : snrThreshold,
                                  snrThreshold};
        std::memcpy(o.sysSignal, current.sysSignal, sizeof o.sysSignal);
        o.satId[i] = current.satId[i];
        o.satReserved[i] = current.satReserved[i];
        o.sigFlags[0][i] = current.sigFlags[0][i];
        o.satElevation[i] = current.satElevation[i];
        o.satWord[i] = current.satWord[i];
        for (int f = 0; f < 3; ++f) {
            o.snr[f][i] = current.snr[f][i];
            o.sigAux[f][i] = current.sigAux[f][i];
            o.code[f][i] = current.snr[f][i] < threshold[f] ? 0.0 : current.code[f][i];
            o.carrier[f][i] = 0.0;
            o.lockCount[f][i] = 1;
        }
        const int j = differenced ? FindEntry(epoch, current.satId[i]) : -1;
        if (j >= 0) {
            for (int f = 0; f < 3; ++f) {
                if (f == 0 && !(SingleValidSignal(epoch.sigFlags[0][j]) && SingleValidSignal(current.sigFlags[0][i])))
                    continue;
                double delta = 0.0;
                const bool invalid = CarrierDelta(threshold[f], epoch.carrier[f][j], epoch.snr[f][j],
                                                  epoch.lockCount[f][j], current.carrier[f][i],
                                                  current.snr[f][i], current.lockCount[f][i], delta);
                o.carrier[f][i] = delta * k;
                o.lockCount[f][i] = invalid ? 1 : 0;
            }
        }
        ++kept;
    }
    return kept;
}

void RtkEpochRecord::DropExcluded(tag_RtkEpoch_V3& e, const uint8_t* mask)
{
    const int n = Entries(e);
    for (int i = 0; i < n; ++i) {
        if (IsSatIndex(e.satId[i]) && mask[e.satId[i]] != 0)
            e.satId[i] = 0;
    }
}

}  // namespace kinra
