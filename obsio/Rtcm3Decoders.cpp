#include "obsio/Rtcm3Decoders.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/Coordinates.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "gnsssignals/SignalPlan.h"
#include "obsio/BitReader.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/EphemerisRecords.h"
#include "model/Epoch.h"
#include "rtcmstream/MsmTime.h"

namespace {

constexpr double kGpsPi = 3.1415926535898;  // the navigation messages' semicircle scale
constexpr int kMaxMsmCells = 64;
constexpr size_t kFirstDataBit = 36;

double P2(int e) { return std::ldexp(1.0, e); }

// Sequential reader of a frame's fields.
class FieldReader {
public:
    FieldReader(std::span<const uint8_t> frame, size_t bit) : m_bits(frame.data(), frame.size()), m_pos(bit) {}
    uint32_t U(int n) {
        const uint32_t v = m_bits.Unsigned(m_pos, n);
        m_pos += static_cast<size_t>(n);
        return v;
    }
    int32_t S(int n) {
        const int32_t v = m_bits.Signed(m_pos, n);
        m_pos += static_cast<size_t>(n);
        return v;
    }
    // Sign bit, then magnitude.
    double SignMagnitude(int n) {
        const uint32_t v = U(n);
        const double magnitude = static_cast<double>(v & ((1u << (n - 1)) - 1u));
        return (v >> (n - 1)) & 1u ? -magnitude : magnitude;
    }
    // 38-bit two's complement: the upper 32 bits times 64 plus the lower 6.
    double S38() {
        const double upper = S(32);
        return upper * 64.0 + U(6);
    }
    void Skip(int n) { m_pos += static_cast<size_t>(n); }
    size_t Position() const { return m_pos; }

private:
    BitReader m_bits;
    size_t m_pos;
};

namespace sig = gnsssignals;

constexpr sig::System kMsmSystems[] = {sig::System::Gps, sig::System::Glonass, sig::System::Galileo,
                                       sig::System::Bds};

bool MsmSystem(int system, sig::System& plan) {
    if (system < kMsmGps || system > kMsmBds) return false;
    plan = kMsmSystems[system - kMsmGps];
    return true;
}

int SatelliteIndex(int system, int id) {
    switch (system) {
    case kMsmGlonass: return id + 37;
    case kMsmGalileo: return id + 70;
    case kMsmBds: return id + 140;
    default: return id;
    }
}

enum class MsmKind { Msm4, Msm5, Msm7 };

int DecodeMsm(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds, MsmKind kind) {
    MsmHeader h;
    const int cellCount = DecodeMsmHeader(frame, system, leapSeconds, h);
    epoch.Record().secondOfWeek = h.epochTime;
    if (cellCount > kMaxMsmCells || h.cells.size() > static_cast<size_t>(kMaxMsmCells)) return h.multipleMessage;

    const size_t nSat = h.satellites.size();
    FieldReader r(frame, h.nextBit);
    std::vector<double> roughWhole(nSat, 0.0), roughFraction(nSat, 0.0);
    std::vector<bool> roughPresent(nSat, false);
    for (size_t i = 0; i < nSat; ++i) {
        const uint32_t ms = r.U(8);
        roughPresent[i] = ms != 255 && ms != 0;
        roughWhole[i] = ms * kLightMillisecondM;
    }
    if (kind != MsmKind::Msm4) r.Skip(4 * static_cast<int>(nSat));
    for (size_t i = 0; i < nSat; ++i) {
        const uint32_t fraction = r.U(10);
        if (roughPresent[i]) roughFraction[i] = fraction * P2(-10) * kLightMillisecondM;
    }
    if (kind != MsmKind::Msm4) r.Skip(14 * static_cast<int>(nSat));

    const bool msm7 = kind == MsmKind::Msm7;
    const int n = cellCount;
    std::vector<double> finePr(n), finePhase(n), cn0(n);
    std::vector<bool> prPresent(n), phasePresent(n);
    std::vector<int> lock(n);
    for (int k = 0; k < n; ++k) {
        const int32_t v = msm7 ? r.S(20) : r.S(15);
        prPresent[k] = v != (msm7 ? -524288 : -16384);
        finePr[k] = v * (msm7 ? P2(-29) : P2(-24)) * kLightMillisecondM;
    }
    for (int k = 0; k < n; ++k) {
        const int32_t v = msm7 ? r.S(24) : r.S(22);
        phasePresent[k] = v != (msm7 ? -8388608 : -2097152);
        finePhase[k] = v * (msm7 ? P2(-31) : P2(-29)) * kLightMillisecondM;
    }
    for (int k = 0; k < n; ++k) lock[k] = static_cast<int>(r.U(msm7 ? 10 : 4));
    r.Skip(n);  // half-cycle ambiguity
    for (int k = 0; k < n; ++k) cn0[k] = msm7 ? r.U(10) * 0.0625 : r.U(6);

    const size_t nSig = h.signals.size();
    int k = 0;
    for (size_t s = 0; s < nSat; ++s) {
        for (size_t g = 0; g < nSig; ++g) {
            if (!h.cells[s * nSig + g]) continue;
            const int cell = k++;
            if (!roughPresent[s] || !prPresent[cell] || !phasePresent[cell]) continue;
            const int slot = MsmSignalToSlot(MsmSignalName(system, h.signals[g]));
            if (slot < 0) continue;
            const int satIndex = SatelliteIndex(system, h.satellites[s]);
            const double rough = roughWhole[s] + roughFraction[s];
            const double wavelength = GetWavelength(slot, satIndex);
            const double phase = wavelength > 0.0 ? (rough + finePhase[cell]) / wavelength : 0.0;
            epoch.SetSignal(satIndex, static_cast<unsigned>(slot), rough + finePr[cell], phase,
                            static_cast<int>(cn0[cell]), lock[cell]);
        }
    }
    return h.multipleMessage;
}

// The fields 1019, 1042, 1045 and 1046 share from M0 to Omega-dot, with
// their own widths and scales for the harmonic terms.
struct OrbitScales {
    int harmonicBits;  // width of Crs, Crc, Cuc, Cus, Cic, Cis
    int crScale;  // Crs/Crc: 2^-crScale
    int cScale;   // Cuc, Cus, Cic, Cis: 2^-cScale
    int toeBits;
    double toeUnit;
};

void DecodeKeplerCore(FieldReader& r, tag_ServerEphemeris& eph, const OrbitScales& k) {
    eph.crs = r.S(k.harmonicBits) * P2(-k.crScale);
    eph.deltaN = r.S(16) * P2(-43) * kGpsPi;
    eph.m0 = r.S(32) * P2(-31) * kGpsPi;
    eph.cuc = r.S(k.harmonicBits) * P2(-k.cScale);
    eph.eccentricity = r.U(32) * P2(-33);
    eph.cus = r.S(k.harmonicBits) * P2(-k.cScale);
    eph.sqrtA = r.U(32) * P2(-19);
    eph.toe = r.U(k.toeBits) * k.toeUnit;
    eph.cic = r.S(k.harmonicBits) * P2(-k.cScale);
    eph.omega0 = r.S(32) * P2(-31) * kGpsPi;
    eph.cis = r.S(k.harmonicBits) * P2(-k.cScale);
    eph.i0 = r.S(32) * P2(-31) * kGpsPi;
    eph.crc = r.S(k.harmonicBits) * P2(-k.crScale);
    eph.omega = r.S(32) * P2(-31) * kGpsPi;
    eph.omegaDot = r.S(24) * P2(-43) * kGpsPi;
}

uint8_t ValidByte(const tag_ServerEphemeris& eph) {
    return eph.health == 0 && eph.sqrtA >= 4000.0 && eph.sqrtA <= 7000.0 ? 1 : 0;
}

void DecodeGalileoCommon(FieldReader& r, tag_ServerEphemeris& eph) {
    InitEphemerisRecordFull(eph);
    eph.recordSize = sizeof(tag_ServerEphemeris);
    eph.satIndex = static_cast<uint8_t>(r.U(6) + 70);
    eph.week = static_cast<uint16_t>(r.U(12) + 1024);
    eph.iode = static_cast<int32_t>(r.U(10));
    eph.uraIndex = static_cast<int16_t>(r.U(8));
    eph.iDot = r.S(14) * P2(-43) * kGpsPi;
    eph.toc = r.U(14) * 60.0;
    eph.toeInt = static_cast<int32_t>(std::floor(eph.toc));
    eph.af2 = r.S(6) * P2(-59);
    eph.af1 = r.S(21) * P2(-46);
    eph.af0 = r.S(31) * P2(-34);
    DecodeKeplerCore(r, eph, {16, 5, 29, 14, 60.0});
}

}  // namespace

int MsmSignalToSlot(const std::string& name) {
    // A name belongs to one system; its slot is the one of its carrier.
    for (const sig::System system : kMsmSystems)
        for (const sig::MsmSignal& signal : sig::MsmSignals(system))
            if (name == signal.name) return sig::SlotOf(system, signal.carrier);
    return -1;
}

std::string MsmSignalName(int system, int signalId) {
    sig::System plan;
    if (!MsmSystem(system, plan)) return {};
    for (const sig::MsmSignal& signal : sig::MsmSignals(plan))
        if (signal.id == signalId) return signal.name;
    return {};
}

int DecodeMsmHeader(std::span<const uint8_t> frame, int system, int leapSeconds, MsmHeader& h) {
    FieldReader r(frame, kFirstDataBit);
    r.Skip(12);  // station id
    rtcmstream::MsmStamp stamp;
    if (system == kMsmGlonass) {
        stamp.scale = rtcmstream::TimeScale::Glonass;
        stamp.day = static_cast<int>(r.U(3));
        stamp.ms = r.U(27);
    } else {
        stamp.scale = system == kMsmBds ? rtcmstream::TimeScale::Bds : rtcmstream::TimeScale::Gps;
        stamp.ms = r.U(30);
    }
    h.epochTime = static_cast<double>(rtcmstream::GpsMsOfWeek(stamp, leapSeconds)) / 1000.0;
    h.multipleMessage = static_cast<int>(r.U(1));
    r.Skip(3 + 7 + 2 + 2 + 1 + 3);  // IODS, reserved, clock steering, external clock, smoothing
    h.satellites.clear();
    h.signals.clear();
    h.cells.clear();
    for (int i = 1; i <= 64; ++i)
        if (r.U(1)) h.satellites.push_back(i);
    for (int i = 1; i <= 32; ++i)
        if (r.U(1)) h.signals.push_back(i);
    int count = 0;
    const size_t cellBits = h.satellites.size() * h.signals.size();
    h.cells.resize(cellBits);
    for (size_t i = 0; i < cellBits; ++i) {
        h.cells[i] = static_cast<uint8_t>(r.U(1));
        count += h.cells[i];
    }
    h.nextBit = r.Position();
    return count;
}

int DecodeMsm4(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds) {
    return DecodeMsm(frame, system, epoch, leapSeconds, MsmKind::Msm4);
}
int DecodeMsm5(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds) {
    return DecodeMsm(frame, system, epoch, leapSeconds, MsmKind::Msm5);
}
int DecodeMsm7(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds) {
    return DecodeMsm(frame, system, epoch, leapSeconds, MsmKind::Msm7);
}

void DecodeGpsEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph, int nearWeek) {
    FieldReader r(frame, kFirstDataBit);
    InitEphemerisRecordFull(eph);
    eph.recordSize = sizeof(tag_ServerEphemeris);
    eph.satIndex = static_cast<uint8_t>(r.U(6));
    const int week10 = static_cast<int>(r.U(10));
    eph.week = static_cast<uint16_t>(nearWeek > 0 ? ExtendGpsWeek(week10, nearWeek) : week10 + 2048);
    eph.uraIndex = static_cast<int16_t>(UraAccuracyValue(r.U(4)));
    r.Skip(2);  // code on L2
    eph.iDot = r.S(14) * P2(-43) * kGpsPi;
    eph.iode = static_cast<int32_t>(r.U(8));
    eph.toc = r.U(16) * 16.0;
    eph.af2 = r.S(8) * P2(-55);
    eph.af1 = r.S(16) * P2(-43);
    eph.af0 = r.S(22) * P2(-31);
    eph.iodc = static_cast<int16_t>(r.U(10));
    DecodeKeplerCore(r, eph, {16, 5, 29, 16, 16.0});
    eph.tgd = r.S(8) * P2(-31);
    eph.health = static_cast<uint8_t>(r.U(6));
    eph.valid = ValidByte(eph);
}

void DecodeBdsEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph) {
    FieldReader r(frame, kFirstDataBit);
    InitEphemerisRecordFull(eph);
    eph.recordSize = sizeof(tag_ServerEphemeris);
    eph.sourceMessage = 1042;
    eph.satIndex = static_cast<uint8_t>(r.U(6) + 140);
    // The 13-bit field is the whole BDT week, which began with GPS week 1356.
    const int week = static_cast<int>(r.U(13)) + kBdtWeekOffset;
    eph.week = static_cast<uint16_t>(week);
    eph.uraIndex = static_cast<int16_t>(UraAccuracyValue(r.U(4)));
    eph.iDot = r.S(14) * P2(-43) * kGpsPi;
    eph.iode = static_cast<int32_t>(r.U(5));
    eph.toc = r.U(17) * 8.0;
    eph.af2 = r.S(11) * P2(-66);
    eph.af1 = r.S(22) * P2(-50);
    eph.af0 = r.S(24) * P2(-33);
    eph.iodc = static_cast<int16_t>(r.U(5));
    DecodeKeplerCore(r, eph, {18, 6, 31, 17, 8.0});
    eph.tgd = r.S(10) * 1e-10;
    eph.tgd2 = r.S(10) * 1e-10;
    eph.health = static_cast<uint8_t>(r.U(1));
    eph.valid = ValidByte(eph);
}

void DecodeGalFnavEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph) {
    FieldReader r(frame, kFirstDataBit);
    DecodeGalileoCommon(r, eph);
    eph.tgd = r.S(10) * P2(-32);
    eph.tgd2 = eph.tgd;
    eph.health = static_cast<uint8_t>(r.U(2));
    eph.valid = ValidByte(eph);
}

void DecodeGalInavEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph) {
    FieldReader r(frame, kFirstDataBit);
    DecodeGalileoCommon(r, eph);
    eph.tgd = r.S(10) * P2(-32);
    eph.tgd2 = r.S(10) * P2(-32);
    r.Skip(2 + 1);  // E5b health and validity
    eph.health = static_cast<uint8_t>(r.U(2));
    eph.valid = ValidByte(eph);
}

bool GloDateFromN4Nt(int n4, int nt, int& year, int& month, int& day) {
    if (nt < 1 || nt > 1461) return false;
    year = 1992 + 4 * n4;
    int dayOfYear = nt;
    for (int i = 0; i < 3; ++i) {
        const int length = i == 0 ? 366 : 365;
        if (dayOfYear <= length) break;
        dayOfYear -= length;
        ++year;
    }
    static constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = 1;
    for (int m = 0; m < 12; ++m) {
        const int length = m == 1 && year % 4 != 0 ? 28 : kMonthDays[m];
        if (dayOfYear <= length) break;
        dayOfYear -= length;
        ++month;
    }
    day = dayOfYear;
    return month <= 12;
}

bool DecodeGloEphemeris(std::span<const uint8_t> frame, tag_TeshGloEphemeris& eph, int leapSeconds) {
    FieldReader r(frame, kFirstDataBit);
    const int slot = static_cast<int>(r.U(6));
    const int channel = static_cast<int>(r.U(5));
    r.Skip(2);  // almanac health and its availability
    const int p1 = static_cast<int>(r.U(2));
    const int tkHours = static_cast<int>(r.U(5));
    const int tkMinutes = static_cast<int>(r.U(6));
    const int tkSeconds = static_cast<int>(r.U(1)) * 30;
    const int bn = static_cast<int>(r.U(1));
    const int p2 = static_cast<int>(r.U(1));
    const int tb = static_cast<int>(r.U(7)) * 900;
    double vel[3], pos[3], acc[3];
    for (int i = 0; i < 3; ++i) {
        vel[i] = r.SignMagnitude(24) * P2(-20);
        pos[i] = r.SignMagnitude(27) * P2(-11);
        acc[i] = r.SignMagnitude(5) * P2(-30);
    }
    r.Skip(1);  // P3
    const double gamma = r.SignMagnitude(11) * P2(-40);
    r.Skip(2 + 1);  // P, ln
    const double tau = r.SignMagnitude(22) * P2(-30);
    const double deltaTau = r.SignMagnitude(5) * P2(-30);
    const int en = static_cast<int>(r.U(5));
    r.Skip(1);  // P4
    const int ft = static_cast<int>(r.U(4));
    const int nt = static_cast<int>(r.U(11));
    const int m = static_cast<int>(r.U(2));
    r.Skip(1 + 11 + 32);  // additional data flag, NA, tau-c
    const int n4 = static_cast<int>(r.U(5));

    int year = 0, month = 0, dayOfMonth = 0;
    if (!GloDateFromN4Nt(n4, nt, year, month, dayOfMonth)) return false;
    const std::optional<int> gpsDay = DateToGpsDay(year * 10000 + month * 100 + dayOfMonth);
    if (!gpsDay) return false;

    std::memset(&eph, 0, sizeof eph);
    const uint32_t size = 160;
    const uint16_t message = 1020;
    std::memcpy(eph.reserved0, &size, 4);
    std::memcpy(eph.reserved0 + 4, &message, 2);
    eph.satIndex = static_cast<uint8_t>(slot + 37);
    eph.channelPlus7 = static_cast<uint16_t>(channel);
    eph.p1 = static_cast<uint8_t>(p1);
    eph.tkHours = static_cast<uint8_t>(tkHours);
    eph.tkMinutes = static_cast<uint8_t>(tkMinutes);
    eph.tkSeconds = static_cast<uint8_t>(tkSeconds);
    eph.health = static_cast<uint16_t>(bn);
    eph.bnTopBit = static_cast<uint8_t>(bn);
    eph.p2 = static_cast<uint8_t>(p2);
    eph.tbS = tb;
    for (int i = 0; i < 3; ++i) {
        eph.velKmS[i] = vel[i];
        eph.posKm[i] = pos[i];
        eph.accKmS2[i] = acc[i];
    }
    eph.gammaN = gamma;
    eph.tauN = tau;
    eph.deltaTauN = deltaTau;
    eph.en = static_cast<uint8_t>(en);
    eph.ft = static_cast<uint8_t>(ft);
    eph.nt = static_cast<uint16_t>(nt);
    eph.satType = static_cast<uint8_t>(m);
    eph.source = static_cast<uint8_t>(4 * n4);

    const int d = *gpsDay;
    int week = d / 7;
    double second = std::round(static_cast<double>(tb)) + (d % 7) * 86400.0 - 10800.0 + leapSeconds;
    if (second < 0) {
        week -= 1;
        second += 604800.0;
    }
    eph.week = static_cast<uint16_t>(week);
    eph.refTime = second;
    eph.leapSeconds = static_cast<uint16_t>(leapSeconds);
    eph.valid = bn == 0 ? 1 : 0;
    return true;
}

void DecodeStationArp(std::span<const uint8_t> frame, XYZ& xyz) {
    FieldReader r(frame, kFirstDataBit);
    r.Skip(12 + 6 + 4);  // station id, ITRF year, system indicators, reference station indicator
    xyz.X = r.S38() * 1e-4;
    r.Skip(2);  // oscillator indicator, reserved
    xyz.Y = r.S38() * 1e-4;
    r.Skip(2);  // quarter-cycle indicator
    xyz.Z = r.S38() * 1e-4;
}

void DecodeStationArpHeight(std::span<const uint8_t> frame, XYZ& xyz, double& heightM) {
    DecodeStationArp(frame, xyz);
    heightM = BitReader(frame.data(), frame.size()).Unsigned(kFirstDataBit + 140, 16) * 1e-4;
}

void DecodeAntennaReceiverInfo(std::span<const uint8_t> frame, std::string& marker, std::string& receiverType,
                               std::string& antennaType) {
    // The standard allows 31 characters per descriptor; longer counts are
    // read past in full and cut.
    constexpr uint32_t kMaxText = 31;
    FieldReader r(frame, kFirstDataBit);
    const auto text = [&r]() {
        const uint32_t count = r.U(8);
        std::string s;
        for (uint32_t i = 0; i < count; ++i) {
            const char c = static_cast<char>(r.U(8));
            if (i < kMaxText) s.push_back(c);
        }
        return s;
    };
    const int station = static_cast<int>(r.U(12));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", station);
    marker = buffer;
    const std::string antenna = text();
    r.Skip(8);  // antenna setup id
    text();     // antenna serial number
    const std::string receiver = text();
    if (!antenna.empty()) antennaType = antenna;
    if (!receiver.empty()) receiverType = receiver;
}

std::array<double, 4> DecodeGloBiases(std::span<const uint8_t> frame) {
    FieldReader r(frame, kFirstDataBit);
    r.Skip(12 + 1 + 3);  // station id, alignment indicator, reserved
    const uint32_t mask = r.U(4);
    std::array<double, 4> biases{};
    for (int i = 0; i < 4; ++i) {
        if (!((mask >> (3 - i)) & 1u)) continue;
        const int32_t v = r.S(16);
        biases[static_cast<size_t>(i)] = v == -32768 ? 0.0 : v * 0.02;
    }
    return biases;
}
