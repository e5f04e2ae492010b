#include "TimeDifference.h"

#include <cmath>
#include <cstring>

#include "Geodesy.h"

namespace basalt {

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kStrongSnr = 30;

// Process-wide: successive ties get distinct offsets. Each solution starts
// it afresh, so that no solve depends on what the process solved before.
int g_tieCounter = 0;

// SNR floor of the second signal: GPS 18, the other systems 30; -1 when the
// index takes no part.
int SecondSignalFloor(int index)
{
    if (index >= 1 && index <= 37) return 18;
    if ((index >= 38 && index <= 61) || (index >= 71 && index <= 106) || (index >= 141 && index <= 203))
        return kStrongSnr;
    return -1;
}

}  // namespace

uint8_t TimeDiffValue(int snrMin, double before, uint8_t snrBefore, uint32_t lockBefore, double after,
                      uint8_t snrAfter, uint32_t lockAfter, double* change)
{
    if (std::fabs(before) <= kAbsent || std::fabs(after) <= kAbsent) {
        *change = 0.0;
        return 1;
    }
    const uint8_t suspect = (snrMin < snrBefore && snrMin < snrAfter && lockBefore == lockAfter) ? 0 : 1;
    if (after == before) {
        g_tieCounter = (g_tieCounter + 1) % 60;
        *change = g_tieCounter * 1e-10;
    } else {
        *change = after - before;
    }
    return suspect;
}

void ResetTieCounter() { g_tieCounter = 0; }

int DifferenceInTime(CEpoch* previous, const CEpoch* current, CEpoch* delta)
{
    if (!previous || !current || !delta) return 0;
    tag_StaticEpoch& p = previous->epoch;
    const tag_StaticEpoch& d = current->epoch;
    if (!(p.secondOfWeek >= 0.0 && p.secondOfWeek <= 604800.0)) ClearEpoch(*previous);
    ClearEpoch(*delta);
    tag_StaticEpoch& t = delta->epoch;

    double dt = d.secondOfWeek - p.secondOfWeek;
    if (dt < 0.0) dt += 604800.0;
    t.secondOfWeek = d.secondOfWeek;
    t.receiverState[0] = d.receiverState[0];
    t.receiverState[1] = d.receiverState[1];
    t.epochSpacingS = dt;
    t.reserved4[3] = d.reserved4[3];   // bytes 7 and 8: carried, not interpreted
    t.reserved4[4] = d.reserved4[4];
    const bool close = dt >= 0.0 && dt <= kMaxEpochGap;
    const Xyz rover{d.approxXyzM[0], d.approxXyzM[1], d.approxXyzM[2]};

    int i = 0;
    for (int j = 0; j < kEpochSlots && i < kEpochSlots; ++j) {
        const int s = d.satIndex[j];
        const int floor1 = SecondSignalFloor(s);
        if (s == 0 || floor1 < 0) continue;
        t.satIndex[i] = uint16_t(s);
        t.elevationDeg[i] = d.elevationDeg[j];
        t.azimuthDeg[i] = d.azimuthDeg[j];
        for (int slot = 0; slot < 3; ++slot) t.cn0DbHz[slot][i] = d.cn0DbHz[slot][j];
        t.codeM[0][i] = d.cn0DbHz[0][j] > 29 ? d.codeM[0][j] : 0.0;
        t.codeM[1][i] = d.cn0DbHz[1][j] >= floor1 ? d.codeM[1][j] : 0.0;
        t.codeM[2][i] = d.cn0DbHz[2][j] > 29 ? d.codeM[2][j] : 0.0;

        int prev = -1;
        if (close)
            for (int k = 0; k < kEpochSlots; ++k)
                if (p.satIndex[k] == s) {
                    prev = k;
                    break;
                }
        if (close && prev >= 0 && previous->geometryReady[prev] == 1 && current->geometryReady[j] == 1) {
            const Xyz sat{current->satX[j], current->satY[j], current->satZ[j]};
            const Xyz los = Minus(rover, sat);
            const double range = current->roverRange[j];
            const double moved = (los.x * (d.receiverXyzM[0] - p.receiverXyzM[0]) +
                                  los.y * (d.receiverXyzM[1] - p.receiverXyzM[1]) +
                                  los.z * (d.receiverXyzM[2] - p.receiverXyzM[2])) / range;
            delta->sdRange[i] = (current->sdRange[j] - previous->sdRange[prev]) - moved;
            delta->geometryReady[i] = 1;
            for (int slot = 0; slot < 3; ++slot) {
                const int floor = slot == 1 ? floor1 : kStrongSnr;
                t.lockCount[slot][i] = TimeDiffValue(
                    floor, p.phaseCycles[slot][prev], p.cn0DbHz[slot][prev], uint32_t(p.lockCount[slot][prev]),
                    d.phaseCycles[slot][j], d.cn0DbHz[slot][j], uint32_t(d.lockCount[slot][j]),
                    &t.phaseCycles[slot][i]);
            }
        } else {
            if (!close) {
                delta->sdRange[i] = current->sdRange[j];
                delta->geometryReady[i] = current->geometryReady[j];
            }
            for (int slot = 0; slot < 3; ++slot) t.lockCount[slot][i] = 1;
        }
        ++i;
    }
    t.satCount = i;

    std::memcpy(previous, current, sizeof *previous);
    p.epochSpacingS = 0.0;
    return i;
}

}  // namespace basalt
