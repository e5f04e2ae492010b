#include "spp/SppEngine.h"

#include <cmath>

#include "api/BitReader.h"
#include "api/ConvTime.h"
#include "api/RawFrame.h"
#include "nav/GpsNavDecoder.h"
#include "nav/RtcmEphemerisDecoder.h"
#include "rtcm/MsmDecoder.h"
#include "spp/SppSolver.h"

namespace obsmill::SPP {

namespace {
constexpr size_t kRawEphemerisBytes = 102;
constexpr size_t kSubframeBytes = 30;
constexpr size_t kRangeRecordBytes = 24;
constexpr size_t kMinObservations = 5;
constexpr double kL1WavelengthM = 0.19029367279836;
constexpr double kAdrRollover = 8388608.0;   // 2^23 cycles

uint64_t Field(const uint8_t* subframe, int word, int bit, int count) {
    return GetBits(subframe, kSubframeBytes, (word - 1) * 24 + bit - 1, count);
}

// One GPS L1 C/A record of message 140; false when it is not one or lacks
// code lock or known parity.
bool DecodeL1Record(const uint8_t* r, SppObs& o) {
    const uint32_t status = LeU32(r);
    const bool codeLock = status & (1u << 12), parityKnown = status & (1u << 11);
    const uint32_t system = (status >> 16) & 7u, signal = (status >> 21) & 0x1Fu;
    const int prn = r[17];
    if (!codeLock || !parityKnown || system != 0 || signal != 0 || prn < 1 || prn > 32) return false;

    const double pr = (double(r[7] >> 4) + double(LeU32(r + 8)) * 16.0) / 128.0;
    int32_t dop = int32_t(LeU32(r + 4) & 0x0FFFFFFFu);
    if (dop & 0x08000000) dop -= 0x10000000;
    const double adr = LeU32(r + 12) / 256.0;
    const double rolls = RoundHalfAway((pr / kL1WavelengthM + adr) / kAdrRollover);
    const bool phaseLock = status & (1u << 10);

    o = SppObs{};
    o.prn = prn;
    o.pseudorangeM = pr;
    o.phaseCycles = phaseLock ? -(adr - rolls * kAdrRollover) : 0.0;
    o.dopplerHz = dop / 256.0;
    o.cn0DbHz = double((r[21] & 3) * 8 + (r[20] >> 5) + 20);
    return true;
}
}  // namespace

uint32_t ResolveGpsWeek(uint32_t week10, uint32_t referenceWeek) {
    const int64_t w10 = week10 % 1024, ref = referenceWeek;
    int64_t week = ref - ((ref - w10) % 1024 + 1024) % 1024;   // at or below the reference
    if (ref - week > 512) week += 1024;
    return uint32_t(week < 0 ? w10 : week);
}

int CSppEngine::AddEphemeris(const SppEphemeris& eph) {
    if (m_ephs.size() >= kMaxEphemerides) return -1;
    m_ephs.push_back(eph);
    return 1;
}

int CSppEngine::AddRawEphemeris(const uint8_t* body, size_t bodyLength, uint32_t referenceWeek) {
    if (m_ephs.size() >= kMaxEphemerides || bodyLength < kRawEphemerisBytes) return -1;
    tag_NavEphemeris nav{};
    DecodeGpsSubframes(nav, body + 12);
    const uint8_t* sf1 = body + 12;
    SppEphemeris e;
    e.prn = int32_t(LeU32(body));
    e.af0 = nav.af0;
    e.af1 = nav.af1;
    e.af2 = nav.af2;
    e.iode = nav.iode;
    e.crs = nav.crs;
    e.deltaN = nav.deltaN;
    e.m0 = nav.m0;
    e.cuc = nav.cuc;
    e.e = nav.e;
    e.cus = nav.cus;
    e.sqrtA = nav.sqrtA;
    e.toe = nav.toe;
    e.cic = nav.cic;
    e.omega0 = nav.omega0;
    e.cis = nav.cis;
    e.i0 = nav.i0;
    e.crc = nav.crc;
    e.omega = nav.omega;
    e.omegaDot = nav.omegaDot;
    e.idot = nav.idot;
    e.week = ResolveGpsWeek(nav.week, referenceWeek);
    e.codeOnL2 = double(Field(sf1, 3, 11, 2));
    e.l2PDataFlag = double(Field(sf1, 4, 1, 1));
    e.uraIndex = double(Field(sf1, 3, 13, 4));
    e.health = double(Field(sf1, 3, 17, 1));
    e.tgd = nav.tgd;
    e.iodc = nav.iodc;
    return AddEphemeris(e);
}

int CSppEngine::AddRtcmEphemeris(const uint8_t* frame, size_t frameBytes, int& week, int& toe) {
    if (m_ephs.size() >= kMaxEphemerides || frameBytes * 8 < kRtcm1019Bits) return -1;
    SppEphemeris e;
    DecodeRtcm1019Spp(frame, frameBytes, e);
    week = int(e.week);
    toe = int(e.toe);
    return AddEphemeris(e);
}

int CSppEngine::AddMsmEpoch(const uint8_t* frame, size_t frameBytes, double& epochS) const {
    std::vector<SppObs> entries;
    return DecodeMsm4Gps(frame, frameBytes, entries, epochS) < 0 ? 0 : 1;
}

bool CSppEngine::AddEpoch(const SppTime& time, const std::vector<SppObs>& obs) {
    if (m_epochs.size() >= kMaxEpochs) return false;
    if (obs.size() < kMinObservations) return true;
    SppEpoch epoch;
    epoch.Set(time, obs.data(), int(obs.size()));
    m_epochs.push_back(std::move(epoch));
    return true;
}

void CSppEngine::AddRangeEpoch(const uint8_t* body, size_t bodyLength, uint32_t week, uint32_t milliseconds) {
    if (m_epochs.size() >= kMaxEpochs || bodyLength < 4) return;
    const uint32_t count = LeU32(body);
    if (count > (bodyLength - 4) / kRangeRecordBytes) return;   // records past the body
    SppTime t;
    t.week = week;
    t.secondOfWeek = milliseconds / 1000.0;
    std::vector<SppObs> used;
    for (uint32_t i = 0; i < count; ++i) {
        SppObs o;
        if (!DecodeL1Record(body + 4 + i * kRangeRecordBytes, o)) continue;
        if (std::fabs(o.pseudorangeM) >= 1e-16 && std::fabs(o.phaseCycles) >= 1e-16 &&
            std::fabs(o.dopplerHz) >= 1e-16)
            used.push_back(o);
    }
    AddEpoch(t, used);
}

int CSppEngine::ComputeApproxPosition(double& x, double& y, double& z) const {
    if (m_ephs.empty() || m_epochs.size() < kEpochsSolved) return -1;
    std::vector<Xyz> solved;
    for (size_t i = 0; i < kEpochsSolved; ++i) {
        SppSolution s;
        if (!SolveEpoch(s, m_epochs[i], m_ephs.data(), int(m_ephs.size()))) continue;
        Xyz p;
        for (int k = 0; k < 3; ++k) p.v[k] = s.xyz[k];
        solved.push_back(p);
    }
    Xyz mean;
    if (!RobustMeanPosition(solved, mean)) return 0;
    x = mean.v[0];
    y = mean.v[1];
    z = mean.v[2];
    return 1;
}

}  // namespace obsmill::SPP
