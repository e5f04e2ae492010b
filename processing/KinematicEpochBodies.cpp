#include "processing/KinematicEpochBodies.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/Satellites.h"
#include "model/LineEndFile.h"
#include "obsio/EphemerisRecords.h"
#include "obsio/RawMsgEncoder.h"

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kSlots = 3;
constexpr double kTwoTo32 = 4294967296.0;
// A constant of the rover message's trailer, as the format has it.
constexpr size_t kBodyFieldAt8592 = 8592;
constexpr int32_t kBodyValueAt8592 = 4;
constexpr uint16_t kRoverEpochMessage = 919;
// Receiver clocks from 2 us up to 0.1 s are taken out of an epoch: a
// receiver that lets its clock drift milliseconds away (tagging its epochs
// milliseconds off the whole second) is repaired as one that keeps it
// within a millisecond. Moving signals along their range rates over longer
// times would leave the satellites' accelerations in them.
constexpr double kMinClockRepairS = 2e-6;
constexpr double kMaxReceiverClockS = 0.1;

bool Present(double v) { return std::fabs(v) > kAbsent; }

int SatCount(const tag_StaticEpoch& e) { return e.satCount < 0 ? 0 : (e.satCount > 60 ? 60 : e.satCount); }

bool InRange(int sat, int first, int last) { return sat >= first && sat <= last; }

// The base message's system bit of a satellite; 0 for indexes it cannot carry.
uint8_t M918SystemBit(int sat) {
    if (InRange(sat, 1, 37) || InRange(sat, 131, 140)) return 1;
    if (InRange(sat, 38, 61)) return 2;
    if (InRange(sat, 71, 106)) return 4;
    if (InRange(sat, 141, 203)) return 16;
    return 0;
}

// The rover message's presence byte (GPS/QZSS, BDS, GLONASS, Galileo) of a
// satellite; -1 for indexes that take no block.
int M919Presence(int sat) {
    if (InRange(sat, 1, 37) || InRange(sat, 131, 140)) return 0;
    if (InRange(sat, 141, 203)) return 1;
    if (InRange(sat, 38, 61)) return 2;
    if (InRange(sat, 71, 106)) return 3;
    return -1;
}

// The receiver clock of an epoch: its clock value of largest magnitude
// under kMaxReceiverClockS.
double ReceiverClock(const tag_StaticEpoch& epoch) {
    double c = 0.0;
    for (double clock : epoch.receiverState)
        if (std::fabs(clock) < kMaxReceiverClockS && std::fabs(clock) >= std::fabs(c)) c = clock;
    return c;
}

// Takes a receiver clock of kMinClockRepairS or more out of the epoch's
// clock values, codes and phases, and moves its codes and phases along
// their range rates from the epoch's time to the given one, which the
// epoch then takes.
void SteerToTime(tag_StaticEpoch& epoch, double secondOfWeek) {
    double c = ReceiverClock(epoch);
    if (std::fabs(c) < kMinClockRepairS) c = 0.0;
    const double move = secondOfWeek - epoch.secondOfWeek;
    if (c == 0.0 && move == 0.0) return;
    epoch.secondOfWeek = secondOfWeek;
    if (c != 0.0)
        for (double& clock : epoch.receiverState) clock = 0.0;
    const double m = c * kSpeedOfLight;
    const int n = SatCount(epoch);
    bool anyRate = false;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kSlots; ++k) anyRate = anyRate || epoch.modelValue[k][i] != 0.0;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kSlots; ++k) {
            const double v = epoch.modelValue[k][i];
            if (v == 0.0) {
                // Without its range rate (no usable orbit, for example an
                // unhealthy satellite) the signal cannot lose the clock as
                // the others do: left alone it would keep the whole receiver
                // clock, up to 300 km, against every other satellite. (When
                // no signal has one, all keep the clock alike.)
                if (anyRate) {
                    epoch.codeM[k][i] = 0.0;
                    epoch.phaseCycles[k][i] = 0.0;
                }
                continue;
            }
            // The signal was received at the epoch's time less the clock:
            // without the clock, and moved to the new time, it is the range
            // at that time.
            const double correction = m - v * (c + move);
            if (epoch.phaseCycles[k][i] != 0.0) {
                const double lambda = GetWavelength(k, epoch.satIndex[i]);
                if (lambda > 0.0) epoch.phaseCycles[k][i] -= correction / lambda;
            }
            if (epoch.codeM[k][i] != 0.0) epoch.codeM[k][i] -= correction;
        }
    }
}

}  // namespace

uint32_t PhaseToRaw(double x) {
    double r = std::fmod(x, kTwoTo32);
    if (r < 0) r += kTwoTo32;
    return static_cast<uint32_t>(static_cast<uint64_t>(std::round(r)) & 0xFFFFFFFFu);
}

void AlignCodes(tag_StaticEpoch& epoch) {
    const int n = SatCount(epoch);
    for (int system = kSysGps; system <= kSysBds2; ++system) {
        const int first = GetFirstSatIndex(system);
        const int last = GetLastSatIndex(system);
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (!InRange(epoch.satIndex[i], first, last)) continue;
            if (!Present(epoch.codeM[0][i]) || !Present(epoch.codeM[1][i])) continue;
            sum += epoch.codeM[1][i] - epoch.codeM[0][i];
            ++count;
        }
        if (count == 0) continue;
        const double mean = sum / count;
        if (std::fabs(mean) <= 10.0 || std::fabs(mean) >= 1000.0) continue;
        for (int i = 0; i < n; ++i)
            if (InRange(epoch.satIndex[i], first, last) && Present(epoch.codeM[0][i])) epoch.codeM[0][i] += mean;
    }
}

void RepairClockJump(tag_StaticEpoch& epoch) { SteerToTime(epoch, epoch.secondOfWeek); }

void RepairBaseClock(tag_StaticEpoch& epoch, double roverSecondOfWeek) {
    // Only a base epoch tagged a few milliseconds off its rover epoch is the
    // same epoch; one seconds older stays at its own time, which the
    // library models as the age of the base data. Moved along range rates
    // over seconds it would keep the satellites' accelerations (decimetres
    // over a few seconds) and the rover epochs after it would take the
    // moved epoch for data of their own time.
    const bool sameEpoch = std::fabs(roverSecondOfWeek - epoch.secondOfWeek) * 1000.0 <= kSameEpochToleranceMs;
    SteerToTime(epoch, sameEpoch ? roverSecondOfWeek : epoch.secondOfWeek);
}

void FillUnknownStrengths(__M918MesTotal& body) {
    const int n = body.count < kEpochMessageMaxSatellites ? body.count : kEpochMessageMaxSatellites;
    for (M918Signals& s : body.slot)
        for (int c = 0; c < n; ++c)
            if (s.flag[c] != 0 && s.cn0[c] == 0) s.cn0[c] = kUnknownStrengthDbHz;
}

void FillUnknownStrengths(__M919MesTotal& body) {
    const int n = body.count < kEpochMessageMaxSatellites ? body.count : kEpochMessageMaxSatellites;
    for (int b = 0; b < n; ++b)
        for (M919Signal& s : body.sat[b].signal)
            if (s.flag != 0 && s.cn0 == 0) s.cn0 = kUnknownStrengthDbHz;
}

void BuildM918(const tag_StaticEpoch& epoch, __M918MesTotal& body) {
    std::memset(&body, 0, sizeof body);
    body.version = 1;
    body.carried4 = static_cast<uint16_t>(epoch.status64);
    body.week = static_cast<uint16_t>(epoch.gpsWeek);
    body.milliseconds = static_cast<uint32_t>(epoch.secondOfWeek * 1000.0);
    for (int k = 0; k < 3; ++k) body.basePositionM[k] = epoch.approxXyzM[k];
    body.maskA = body.maskB = 0xFF;
    int c = 0;
    const int n = SatCount(epoch);
    for (int i = 0; i < n && c < kEpochMessageMaxSatellites; ++i) {
        const int sat = epoch.satIndex[i];
        const uint8_t bit = M918SystemBit(sat);
        if (!bit) continue;
        body.systems |= bit;
        body.satIndex[c] = static_cast<uint8_t>(sat);
        for (int k = 0; k < kSlots; ++k) {
            if (!Present(epoch.codeM[k][i]) || !Present(epoch.phaseCycles[k][i])) continue;
            M918Signals& s = body.slot[k];
            s.flag[c] = s.aux[c] = s.lock[c] = 1;
            s.cn0[c] = epoch.cn0DbHz[k][i];
            s.pseudorangeM[c] = epoch.codeM[k][i];
            s.phaseWord[c] = static_cast<int32_t>(PhaseToRaw(epoch.phaseCycles[k][i] * -256.0));
        }
        body.elevationDeg[c] = 0;
        body.azimuthDeg[c] = 0;
        ++c;
    }
    body.count = static_cast<uint8_t>(c);
}

void BuildM919(tag_StaticEpoch& epoch, const tag_SinglePosition& position, __M919MesTotal& body) {
    std::memset(&body, 0, sizeof body);
    body.version = 128;
    const double ms = std::round(epoch.secondOfWeek * 1000.0);
    if (ms < 0.0 || ms > 604800000.0) return;
    body.week = static_cast<uint16_t>(epoch.gpsWeek);
    body.seconds = epoch.secondOfWeek;
    body.maskA = 0xFF;
    body.maskB = 0x07;
    body.flagsC = Present(epoch.secondOfWeek) ? 1 : 0;
    for (int k = 0; k < 4; ++k)
        body.receiverWords[k] = static_cast<uint32_t>(static_cast<int32_t>(epoch.receiverState[k] * 1e10));

    int blocks = 0;
    const int n = SatCount(epoch);
    // The single-point positioning gives every satellite it has an orbit
    // for its elevation at the epoch's approximate position, in whole
    // degrees toward zero: 0 on the horizon, negative below it. Such a
    // satellite keeps 0, so that the library's elevation mask leaves it
    // out; only an epoch without an approximate position has elevations
    // nobody computed, which stand in as 45 degrees.
    const bool elevationsComputed = Present(epoch.approxXyzM[0]) && Present(epoch.approxXyzM[1]) &&
                                    Present(epoch.approxXyzM[2]);
    for (int i = 0; i < n && blocks < kEpochMessageMaxSatellites; ++i) {
        const int sat = epoch.satIndex[i];
        if (sat < 1 || sat > 800) continue;
        // Both fields are read signed: the solver leaves a satellite below
        // the horizon negative.
        if (static_cast<int8_t>(epoch.elevationDeg[i]) <= 0) epoch.elevationDeg[i] = elevationsComputed ? 0 : 45;
        if (static_cast<int16_t>(epoch.azimuthDeg[i]) <= 0)
            epoch.azimuthDeg[i] = static_cast<uint16_t>(static_cast<int16_t>(epoch.azimuthDeg[i]) + 360);
        const int presence = M919Presence(sat);
        if (presence < 0) continue;
        M919Satellite& b = body.sat[blocks++];
        b.satIndex = static_cast<uint8_t>(sat);
        b.elevationDeg = epoch.elevationDeg[i];
        b.azimuthDeg = epoch.azimuthDeg[i];
        for (int k = 0; k < kSlots; ++k) {
            if (!Present(epoch.codeM[k][i]) || !Present(epoch.phaseCycles[k][i])) continue;
            M919Signal& s = b.signal[k];
            s.flag = 0x81;
            s.cn0 = epoch.cn0DbHz[k][i];
            s.aux = s.lock = 1;
            s.pseudorangeM = epoch.codeM[k][i];
            s.phaseWord = static_cast<int32_t>(PhaseToRaw(epoch.phaseCycles[k][i] * -256.0));
        }
        body.presence[presence] = 4;
    }
    body.count = static_cast<uint8_t>(blocks);
    body.timeOffset = epoch.secondOfWeek - epoch.receiverState[0];
    for (int k = 0; k < 3; ++k) body.positionM[k] = position.xyzM[k];
    std::memcpy(body.trailer + (kBodyFieldAt8592 - offsetof(__M919MesTotal, trailer)), &kBodyValueAt8592,
                sizeof kBodyValueAt8592);
}

bool FrameBaseEpoch(__M918MesTotal& body, std::span<uint8_t> buffer, int& length) {
    return CRawMsgEncoder::Encode918(body, buffer, length);
}

bool FrameRoverEpoch(__M919MesTotal& body, std::span<uint8_t> buffer, int& length) {
    return CRawMsgEncoder::Encode919(body, buffer, length, kRoverEpochMessage);
}

bool FrameEphemeris(uint16_t week, uint32_t ms, const tag_ServerEphemeris& eph, std::span<uint8_t> buffer) {
    return CRawMsgEncoder::Encode71(week, ms, eph, buffer, kEphemerisFrameLength);
}

bool FrameGloEphemeris(uint16_t week, uint32_t ms, const tag_TeshGloEphemeris& eph, std::span<uint8_t> buffer) {
    __M723DATA body{};
    GloEphemerisToM723(eph, body);
    return CRawMsgEncoder::Encode723(week, ms, body, buffer, kGloEphemerisFrameLength);
}

bool FrameCarrierPlan(std::span<uint8_t> buffer, int& length) { return CRawMsgEncoder::Encode1575(buffer, length); }

void GloMessageRecord(const tag_TeshGloEphemeris& eph, uint8_t (&record)[kGloMessageRecordSize]) {
    static_assert(sizeof(__M723DATA) == kGloMessageRecordSize);
    __M723DATA body{};
    GloEphemerisToM723(eph, body);
    std::memcpy(record, &body, sizeof body);
}
