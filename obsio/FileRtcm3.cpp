#include "obsio/FileRtcm3.h"

#include "core/LeapSeconds.h"

#include <cmath>
#include <memory>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "obsio/Rtcm3Decoders.h"
#include "platform/RegularFile.h"

namespace {

constexpr uint8_t kPreamble = 0xD3;
constexpr double kMinReferenceRadiusM = 6000000.0;
constexpr double kToeZero = 1e-4;

// MSM kinds 4, 5 and 7 of the four systems; 0 for any other message.
struct MsmMessage {
    int system = 0;
    int kind = 0;
};
MsmMessage ClassifyMsm(int number) {
    const int base = number / 10 * 10;
    const int kind = number % 10;
    if (kind != 4 && kind != 5 && kind != 7) return {};
    switch (base) {
    case 1070: return {kMsmGps, kind};
    case 1080: return {kMsmGlonass, kind};
    case 1090: return {kMsmGalileo, kind};
    case 1120: return {kMsmBds, kind};
    default: return {};
    }
}

// Every MSM message, of any kind (1-7) and system, opens with the same
// header; the system whose time it carries (SBAS, QZSS and NavIC count
// GPS time), 0 for a message that is no MSM.
int MsmTimeSystem(int number) {
    const int kind = number % 10;
    if (kind < 1 || kind > 7) return 0;
    switch (number / 10 * 10) {
    case 1070:
    case 1100:
    case 1110:
    case 1130: return kMsmGps;
    case 1080: return kMsmGlonass;
    case 1090: return kMsmGalileo;
    case 1120: return kMsmBds;
    default: return 0;
    }
}

// Epoch times are whole milliseconds: headers within half of one are of the
// same epoch.
constexpr double kSameEpochS = 0.0005;

// An MSM message the reader does not decode (SBAS, QZSS, MSM1-3 and 6) with
// its multiple-message bit clear still ends the epoch of its time: streams
// often send such a message last, and the epoch's decoded messages would
// otherwise never be closed. True when `frame` ends the epoch at `epochTime`.
bool UndecodedMsmClosesEpoch(std::span<const uint8_t> frame, int number, int leapSeconds, double epochTime) {
    const int system = MsmTimeSystem(number);
    if (system == 0) return false;
    MsmHeader h;
    DecodeMsmHeader(frame, system, leapSeconds, h);
    return h.multipleMessage == 0 && std::fabs(h.epochTime - epochTime) < kSameEpochS;
}

// GLONASS times are UTC-based: the leap seconds of the data's own date when
// a week is known, the present value otherwise.
int LeapSecondsNear(int gpsWeek, double secondsOfWeek) {
    return gpsWeek > 0 ? GpsMinusUtcAt(gpsWeek, secondsOfWeek) : kRtcmLeapSeconds;
}

int DecodeMsmInto(std::span<const uint8_t> frame, const MsmMessage& m, CEpoch& epoch, int leapSeconds) {
    switch (m.kind) {
    case 4: return DecodeMsm4(frame, m.system, epoch, leapSeconds);
    case 5: return DecodeMsm5(frame, m.system, epoch, leapSeconds);
    default: return DecodeMsm7(frame, m.system, epoch, leapSeconds);
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void ScanRtcmFrames(std::FILE* stream, const std::function<bool(std::span<const uint8_t>)>& onFrame) {
    std::vector<uint8_t> block(kRtcmBlockBytes);
    while (true) {
        const off_t start = ftello(stream);
        if (start < 0) return;
        const size_t n = std::fread(block.data(), 1, block.size(), stream);
        if (n == 0) return;
        size_t i = 0;
        while (n - i >= 5) {
            if (block[i] != kPreamble) {
                ++i;
                continue;
            }
            const unsigned reserved = block[i + 1] >> 2;
            const size_t length = static_cast<size_t>(block[i + 1] & 0x03) << 8 | block[i + 2];
            if (reserved != 0 || length < 5) {
                ++i;
                continue;
            }
            if (i + length + 6 > n) break;
            const uint8_t* frame = block.data() + i;
            const uint32_t stored = static_cast<uint32_t>(frame[length + 3]) << 16 |
                                    static_cast<uint32_t>(frame[length + 4]) << 8 | frame[length + 5];
            if (Crc24q(frame, length + 3) != stored) {
                ++i;
                continue;
            }
            if (!onFrame(std::span<const uint8_t>(frame, length + 3))) {
                fseeko(stream, start + static_cast<off_t>(i + length + 6), SEEK_SET);
                return;
            }
            i += length + 6;
        }
        if (i == 0) return;  // no progress: a tail shorter than its frame
        if (fseeko(stream, start + static_cast<off_t>(i), SEEK_SET) != 0) return;
    }
}

CFileRTCM::CFileRTCM(std::string path) : CFileGNSS(std::move(path)) {
    CFileGNSS::BuildFileList(GetFileName(), &m_dataSetFiles);
}

CFileRTCM::~CFileRTCM() { CloseStream(); }

void CFileRTCM::CloseStream() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
}

int CFileRTCM::GpsWeekHint() {
    if (!m_fileWeek) {
        int week = 0;
        if (std::unique_ptr<std::FILE, FileCloser> f{platform::OpenRegularFile(GetFileName())}) {
            ScanRtcmFrames(f.get(), [&week](std::span<const uint8_t> frame) {
                tag_ServerEphemeris eph{};
                switch (RtcmMessageNumber(frame)) {
                case 63:
                case 1042: DecodeBdsEphemeris(frame, eph); break;
                case 1045: DecodeGalFnavEphemeris(frame, eph); break;
                case 1046: DecodeGalInavEphemeris(frame, eph); break;
                default: return true;
                }
                week = eph.week;
                return false;
            });
        }
        m_fileWeek = week;
    }
    return *m_fileWeek > 0 ? *m_fileWeek : SatFrequencyTable::Instance().ReferenceWeek();
}

int CFileRTCM::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                              double* antennaHeightM, double* /*geoidUndulationM*/, BLH* position, int* /*brand*/,
                              std::string* receiverId, std::string* antennaType, std::string* markerName,
                              CollectPointLog* /*points*/) {
    const int weekHint = GpsWeekHint();
    std::unique_ptr<std::FILE, FileCloser> file{platform::OpenRegularFile(GetFileName())};
    if (!file) return kHeaderCannotOpen;
    SatFrequencyTable& carriers = SatFrequencyTable::Instance();
    int workingWeek = carriers.ReferenceWeek();
    int referenceSecond = 0;
    bool seen1005 = false, seen1006 = false, ephemerisTaken = false;
    XYZ arp;
    double height = 0.0;
    std::string receiver = *receiverId, antenna = *antennaType, marker = *markerName;
    bool daySet = false;
    int day = 0, first = 0, last = 0, epochs = 0;
    // The time of decoded messages still waiting for the message that ends
    // their epoch.
    std::optional<double> open;

    ScanRtcmFrames(file.get(), [&](std::span<const uint8_t> frame) {
        const int number = RtcmMessageNumber(frame);
        tag_ServerEphemeris eph{};
        switch (number) {
        case 1005:
            if (!seen1005) DecodeStationArp(frame, arp);
            seen1005 = true;
            return true;
        case 1006:
            if (!seen1006) DecodeStationArpHeight(frame, arp, height);
            seen1006 = true;
            return true;
        case 1019:
        case 1042:
            if (ephemerisTaken) return true;
            if (number == 1019)
                DecodeGpsEphemeris(frame, eph, weekHint);
            else
                DecodeBdsEphemeris(frame, eph);
            if (eph.valid) {
                carriers.SetReferenceTime(eph.week, carriers.ReferenceSeconds());
                workingWeek = eph.week + (number == 1019 && eph.toe < kToeZero ? 1 : 0);
                referenceSecond = static_cast<int>(eph.toe);
                ephemerisTaken = true;
            }
            return true;
        case 1033: DecodeAntennaReceiverInfo(frame, marker, receiver, antenna); return true;
        case 1230: DecodeGloBiases(frame); return true;
        default: break;
        }
        const MsmMessage m = ClassifyMsm(number);
        if (m.system == 0) {
            if (open && UndecodedMsmClosesEpoch(frame, number, LeapSecondsNear(workingWeek, 302400.0), *open)) {
                ++epochs;
                open.reset();
            }
            return true;
        }
        MsmHeader h;
        if (DecodeMsmHeader(frame, m.system, LeapSecondsNear(workingWeek, 302400.0), h) < 1) return true;
        if (!daySet && (ephemerisTaken || carriers.ReferenceWeek() > 0)) {
            day = static_cast<int>(workingWeek * 7 + h.epochTime / 86400.0);
            daySet = true;
        }
        if (first < 1) first = static_cast<int>(h.epochTime);
        last = static_cast<int>(h.epochTime);
        if (h.multipleMessage == 0) {
            ++epochs;
            open.reset();
        } else {
            open = h.epochTime;
        }
        return true;
    });

    m_referenceWeek = workingWeek;
    m_referenceSecond = referenceSecond;
    if (!seen1005 && !seen1006) arp = XYZ();
    *headerCode = kRtcmHeaderCode;
    *firstDay = day;
    *firstSecond = first;
    *lastSecond = last;
    *epochCount = epochs;
    *antennaHeightM = height;
    position->FromXYZ(arp);
    *receiverId = receiver;
    *antennaType = antenna;
    *markerName = marker;
    if (!ephemerisTaken) return kHeaderNoNavigation;
    const double radius = std::sqrt(arp.X * arp.X + arp.Y * arp.Y + arp.Z * arp.Z);
    return radius > kMinReferenceRadiusM ? kHeaderPositionKnown : kHeaderNeedsPosition;
}

int CFileRTCM::ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                               std::vector<tag_TeshGloEphemeris>* glonass) {
    int count = 0;
    for (const std::string& name : m_dataSetFiles) {
        std::unique_ptr<std::FILE, FileCloser> file{platform::OpenRegularFile(name)};
        if (file) count += ScanEphemerides(file.get(), ephemerides, glonass);
    }
    return count;
}

int CFileRTCM::ScanEphemerides(std::FILE* file, std::vector<tag_ServerEphemeris>* ephemerides,
                               std::vector<tag_TeshGloEphemeris>* glonass) {
    const int weekHint = GpsWeekHint();
    const int leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    int count = 0;
    ScanRtcmFrames(file, [&](std::span<const uint8_t> frame) {
        tag_ServerEphemeris eph{};
        switch (RtcmMessageNumber(frame)) {
        case 63:
        case 1042: DecodeBdsEphemeris(frame, eph); break;
        case 1019:
            DecodeGpsEphemeris(frame, eph, weekHint);
            if (eph.toe < kToeZero) ++eph.week;
            break;
        case 1045: DecodeGalFnavEphemeris(frame, eph); break;
        case 1046: DecodeGalInavEphemeris(frame, eph); break;
        case 1020: {
            tag_TeshGloEphemeris glo{};
            if (DecodeGloEphemeris(frame, glo, LeapSecondsNear(weekHint, 302400.0))) {
                glo.leapSeconds = static_cast<uint16_t>(leapSeconds);
                InsertGloEphemerisSorted(glo, *glonass);
                ++count;
            }
            return true;
        }
        default: return true;
        }
        InsertEphemerisSorted(eph, *ephemerides);
        ++count;
        return true;
    });
    return count;
}

bool CFileRTCM::ReadEpochFromStream(std::FILE* stream, CEpoch* epoch, int& referenceWeek, int& referenceSecond) {
    const int weekHint = GpsWeekHint();
    bool complete = false;
    bool decoded = false;  // a message of this read went into the epoch
    ScanRtcmFrames(stream, [&](std::span<const uint8_t> frame) {
        const int number = RtcmMessageNumber(frame);
        if (number == 1019 || number == 1042) {
            tag_ServerEphemeris eph{};
            if (number == 1019)
                DecodeGpsEphemeris(frame, eph, weekHint);
            else
                DecodeBdsEphemeris(frame, eph);
            if (eph.valid) {
                referenceWeek = eph.week;
                referenceSecond = static_cast<int>(eph.toe);
            }
            return true;
        }
        const MsmMessage m = ClassifyMsm(number);
        const int leapSeconds = LeapSecondsNear(referenceWeek, referenceSecond);
        if (m.system == 0) {
            if (!decoded || !UndecodedMsmClosesEpoch(frame, number, leapSeconds, epoch->GetSecondsOfWeek()))
                return true;
        } else {
            decoded = true;
            if (DecodeMsmInto(frame, m, *epoch, leapSeconds) != 0) return true;
        }
        const double second = epoch->GetSecondsOfWeek();
        if (second < 0.0 || second > 604800.0) return true;
        complete = true;
        return false;
    });
    return complete;
}

int CFileRTCM::EpochWeek(int referenceWeek, int referenceSecond, double secondOfWeek) {
    if (referenceSecond - secondOfWeek > 302400.0) return referenceWeek + 1;
    if (secondOfWeek - referenceSecond > 302400.0) return referenceWeek - 1;
    return referenceWeek;
}

bool CFileRTCM::ReadEpochAndWeek(CEpoch* epoch) {
    epoch->Clear();
    epoch->Record().headerCode = m_headerCode;
    const SatFrequencyTable& carriers = SatFrequencyTable::Instance();
    m_referenceWeek = carriers.ReferenceWeek();
    m_referenceSecond = carriers.ReferenceSeconds();
    if (!ReadEpochFromStream(m_stream, epoch, m_referenceWeek, m_referenceSecond)) return false;
    epoch->Record().gpsWeek = EpochWeek(m_referenceWeek, m_referenceSecond, epoch->GetSecondsOfWeek());
    return true;
}

bool CFileRTCM::ReadFirstEpoch(int headerCode, CEpoch* epoch) {
    CloseStream();
    m_stream = platform::OpenRegularFile(GetFileName());
    if (!m_stream) return false;
    m_headerCode = headerCode;
    return ReadEpochAndWeek(epoch);
}

bool CFileRTCM::ReadNextEpoch(CEpoch* epoch) {
    if (!m_stream) return false;
    return ReadEpochAndWeek(epoch);
}
