#include "rtcm/MsmDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/BitReader.h"
#include "nav/NavBits.h"
#include "obs/RangeDecoder.h"
#include "rtcmstream/MsmTime.h"

namespace obsmill {

namespace {
constexpr double kRangeMs = 299792.458;   // metres of light per millisecond
constexpr double kInvalidMark = -1.0e16;

struct SignalName {
    int id;
    const char* code;
};
constexpr SignalName kGpsSignals[] = {{2, "L1C"},  {3, "L1P"},  {4, "L1W"},  {8, "L2C"},  {9, "L2P"},  {10, "L2W"},
                                      {15, "L2S"}, {16, "L2L"}, {17, "L2X"}, {22, "L5I"}, {23, "L5Q"}, {24, "L5X"}};
constexpr SignalName kGlonassSignals[] = {{2, "G1C"}, {3, "G1P"}, {8, "G2C"}, {9, "G2P"}};
constexpr SignalName kGalileoSignals[] = {
    {2, "E1C"},   {3, "E1A"},   {4, "E1B"},  {5, "E1X"}, {6, "E1Z"}, {8, "E6C"},   {9, "E6A"},
    {10, "E6B"},  {11, "E6X"},  {12, "E6Z"}, {14, "E5BI"}, {15, "E5BQ"}, {16, "E5BX"}, {18, "E5I"},
    {19, "E5Q"},  {20, "E5X"},  {22, "E5AI"}, {23, "E5AQ"}, {24, "E5AX"}};
constexpr SignalName kBdsSignals[] = {{2, "B1I"}, {3, "B1Q"},  {4, "B1X"},  {8, "B3I"}, {9, "B3Q"},
                                      {10, "B3X"}, {14, "B2I"}, {15, "B2Q"}, {16, "B2X"}};

template <size_t N>
const char* Lookup(const SignalName (&table)[N], int id) {
    for (const SignalName& s : table)
        if (s.id == id) return s.code;
    return nullptr;
}

bool Has(const char* code, const char* part) { return std::strstr(code, part) != nullptr; }

int SystemOffset(int system) {
    switch (system) {
    case kMsmGlonass: return 37;
    case kMsmGalileo: return 70;
    case kMsmBds: return 140;
    default: return 0;
    }
}

// One decoded MSM4 cell.
struct Msm4Cell {
    int satId = 0;
    const char* code = nullptr;
    double pseudorangeM = 0.0, phaseRangeM = 0.0;
    int cn0 = 0;
};

// The usable cells of an MSM4 message, in cell order; -1 when not whole.
int DecodeMsm4Cells(const uint8_t* frame, size_t frameBytes, int system, std::vector<Msm4Cell>& cells,
                    double& epochS, int gpsUtcOffsetS) {
    MsmHeader h;
    int multiple = 0, iods = 0, pos = 0;
    const int cellCount = DecodeMsmHeader(frame, frameBytes, system, multiple, iods, h, pos, epochS, gpsUtcOffsetS);
    if (cellCount < 0) return -1;
    // Every field must lie inside the message (payload length at bits 14-23).
    const int64_t payloadBits = int64_t(GetBits(frame, frameBytes, 14, 10)) * 8;
    const int64_t needed = int64_t(pos) - 24 + int64_t(h.satCount) * 18 + int64_t(cellCount) * 48;
    if (needed > payloadBits || int64_t(frameBytes) * 8 < 24 + payloadBits) return -1;

    double rough[64] = {};
    for (int i = 0; i < h.satCount; ++i, pos += 8) {
        const uint64_t ms = GetBits(frame, frameBytes, pos, 8);
        if (ms != 255) rough[i] = double(ms) * kRangeMs;
    }
    for (int i = 0; i < h.satCount; ++i, pos += 10)
        if (rough[i] != 0.0) rough[i] += std::ldexp(double(GetBits(frame, frameBytes, pos, 10)), -10) * kRangeMs;
    double finePr[kMaxMsmCells], finePhase[kMaxMsmCells];
    int cn0[kMaxMsmCells] = {};
    for (int c = 0; c < cellCount; ++c, pos += 15) {
        const int64_t v = SignedBits(frame, frameBytes, pos, 15);
        finePr[c] = v == -16384 ? kInvalidMark : std::ldexp(double(v), -24) * kRangeMs;
    }
    for (int c = 0; c < cellCount; ++c, pos += 22) {
        const int64_t v = SignedBits(frame, frameBytes, pos, 22);
        finePhase[c] = v == -2097152 ? kInvalidMark : std::ldexp(double(v), -29) * kRangeMs;
    }
    pos += cellCount * 5;   // lock time indicators and half-cycle flags: not kept
    for (int c = 0; c < cellCount; ++c, pos += 6) cn0[c] = int(GetBits(frame, frameBytes, pos, 6));

    const char* codes[32] = {};
    for (int s = 0; s < h.signalCount; ++s) codes[s] = MsmSignalCode(system, h.signals[s]);
    int set = 0;
    for (int cell = 0; cell < h.satCount * h.signalCount; ++cell) {
        if (!h.cells[cell]) continue;
        const int sat = cell / h.signalCount, sig = cell % h.signalCount;
        const int index = set++;
        if (h.sats[sat] == 0 || rough[sat] == 0.0 || codes[sig] == nullptr) continue;
        Msm4Cell out;
        out.satId = h.sats[sat];
        out.code = codes[sig];
        // An invalid fine value is left out rather than written 1e16 m off.
        out.pseudorangeM = finePr[index] == kInvalidMark ? 0.0 : rough[sat] + finePr[index];
        out.phaseRangeM = finePhase[index] == kInvalidMark ? 0.0 : rough[sat] + finePhase[index];
        out.cn0 = cn0[index];
        cells.push_back(out);
    }
    return multiple;
}
}  // namespace

const char* MsmSignalCode(int system, int id) {
    switch (system) {
    case kMsmGps: return Lookup(kGpsSignals, id);
    case kMsmGlonass: return Lookup(kGlonassSignals, id);
    case kMsmGalileo: return Lookup(kGalileoSignals, id);
    case kMsmBds: return Lookup(kBdsSignals, id);
    default: return nullptr;
    }
}

int DecodeMsmHeader(const uint8_t* frame, size_t n, int system, int& multiple, int& iods, MsmHeader& h,
                    int& bitPos, double& epochS, int gpsUtcOffsetS) {
    h = MsmHeader{};
    // The time as the program's reader takes it (rtcmstream/MsmTime.h).
    rtcmstream::MsmStamp stamp;
    if (system == kMsmGlonass) {
        stamp.scale = rtcmstream::TimeScale::Glonass;
        stamp.day = int(GetBits(frame, n, 48, 3));
        stamp.ms = int64_t(GetBits(frame, n, 51, 27));
    } else {
        stamp.scale = system == kMsmBds ? rtcmstream::TimeScale::Bds : rtcmstream::TimeScale::Gps;
        stamp.ms = int64_t(GetBits(frame, n, 48, 30));
    }
    epochS = double(rtcmstream::GpsMsOfWeek(stamp, gpsUtcOffsetS)) / 1000.0;
    multiple = int(GetBits(frame, n, 78, 1));
    iods = int(GetBits(frame, n, 79, 3));
    h.reserved = int(GetBits(frame, n, 82, 7));
    h.clockSteering = int(GetBits(frame, n, 89, 2));
    h.externalClock = int(GetBits(frame, n, 91, 2));
    h.smoothing = int(GetBits(frame, n, 93, 1));
    h.smoothingInterval = int(GetBits(frame, n, 94, 3));
    for (int i = 1; i <= 64; ++i)
        if (GetBits(frame, n, 97 + i - 1, 1)) {
            h.satPresent[i] = 1;
            h.sats[h.satCount++] = i;
        }
    for (int i = 1; i <= 32; ++i)
        if (GetBits(frame, n, 161 + i - 1, 1)) {
            h.signalPresent[i] = 1;
            h.signals[h.signalCount++] = i;
        }
    const int cellBits = h.satCount * h.signalCount;
    if (cellBits > kMaxMsmCells) return -1;
    int set = 0;
    for (int i = 0; i < cellBits; ++i) {
        h.cells[i] = uint8_t(GetBits(frame, n, 193 + i, 1));
        set += h.cells[i];
    }
    bitPos = 193 + cellBits;
    return set;
}

bool SignalSlot(const char* code, int& slot) {
    if (Has(code, "L1") || Has(code, "G1") || Has(code, "B1")) slot = 0;
    else if (Has(code, "L2") || Has(code, "G2") || Has(code, "B2")) slot = 1;
    else if (Has(code, "L5") || Has(code, "B3")) slot = 2;
    else return false;
    return true;
}

bool FindSatSignalSlot(tagRangeEpoch& epoch, int satIndex, const char* code, int& entry, int& slot) {
    entry = slot = -1;
    if (Has(code, "L1") || Has(code, "G1") || Has(code, "B1") || Has(code, "E1")) slot = 0;
    else if (Has(code, "L2") || Has(code, "G2") || Has(code, "B2") || Has(code, "E5B")) slot = 1;
    else if (Has(code, "L5") || Has(code, "B3") || Has(code, "E5A")) slot = 2;
    else return false;
    int freeEntry = -1;
    for (int i = 0; i < kEpochCapacity; ++i) {
        if (epoch.sats[i] == satIndex) {
            entry = i;
            return true;
        }
        if (epoch.sats[i] == 0 && freeEntry < 0) freeEntry = i;
    }
    if (freeEntry < 0) {
        slot = -1;
        return false;
    }
    entry = freeEntry;
    epoch.sats[entry] = uint8_t(satIndex);
    ++epoch.satCount;
    return true;
}

int DecodeMsm4(const uint8_t* frame, size_t frameBytes, int system, tagRangeEpoch& epoch, int gpsUtcOffsetS) {
    std::vector<Msm4Cell> cells;
    double t = 0.0;
    const int multiple = DecodeMsm4Cells(frame, frameBytes, system, cells, t, gpsUtcOffsetS);
    if (multiple < 0) return -1;
    epoch.timeOfWeekS = t;
    for (const Msm4Cell& c : cells) {
        const int index = c.satId + SystemOffset(system);
        if (index >= kSatIndexCount) continue;   // no such satellite number
        int entry = -1, slot = -1;
        if (!FindSatSignalSlot(epoch, index, c.code, entry, slot)) continue;
        const double lambda = SlotWavelengthM(index, slot);
        tagSignalObs& o = epoch.obs[entry][slot];
        o.pseudorangeM = c.pseudorangeM;
        o.phaseCycles = lambda > 0.0 ? c.phaseRangeM / lambda : 0.0;
        o.cn0DbHz = uint8_t(c.cn0);
        // MSM4's lock indicator is not kept; this stand-in only has to stay
        // above the loss-of-lock range, so it saturates rather than wraps
        // into it.
        const int64_t lock = int64_t(index) * 32 + (int64_t(t) * 32) % (int64_t(1) << 21);
        o.lockTimeS = uint16_t(std::min<int64_t>(lock, 65535));
        o.dopplerHz = 0.0;
    }
    return multiple;
}

int DecodeMsm4Gps(const uint8_t* frame, size_t frameBytes, std::vector<SPP::SppObs>& entries, double& epochS) {
    std::vector<Msm4Cell> cells;
    const int multiple = DecodeMsm4Cells(frame, frameBytes, kMsmGps, cells, epochS, 18);
    if (multiple < 0) return -1;
    for (const Msm4Cell& c : cells) {
        int slot = -1;
        if (!SignalSlot(c.code, slot)) continue;
        const double lambda = SlotWavelengthM(c.satId, slot);
        SPP::SppObs o;
        o.prn = c.satId;
        o.pseudorangeM = c.pseudorangeM;
        o.phaseCycles = lambda > 0.0 ? c.phaseRangeM / lambda : 0.0;
        o.dopplerHz = 0.0;
        o.cn0DbHz = c.cn0;
        entries.push_back(o);
    }
    return multiple;
}

namespace {
double Coordinate38(const uint8_t* frame, size_t n, int pos) {
    // A signed upper 32-bit part times 64 plus the unsigned lower 6 bits.
    const double v = double(SignedBits(frame, n, pos, 32)) * 64.0 + double(GetBits(frame, n, pos + 32, 6));
    return v * 0.0001;
}
}  // namespace

bool DecodeRtcm1005(const uint8_t* frame, size_t n, double& x, double& y, double& z) {
    if (n * 8 < 24 + 152) return false;
    x = Coordinate38(frame, n, 58);
    y = Coordinate38(frame, n, 98);
    z = Coordinate38(frame, n, 138);
    return true;
}

bool DecodeRtcm1006(const uint8_t* frame, size_t n, double& x, double& y, double& z, double& height) {
    if (n * 8 < 24 + 168) return false;
    DecodeRtcm1005(frame, n, x, y, z);
    height = double(GetBits(frame, n, 176, 16)) * 0.0001;
    return true;
}

}  // namespace obsmill
