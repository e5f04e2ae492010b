#include "obsio/FileRtcm3.h"

#include <cmath>
#include <memory>

#include "core/Coordinates.h"
#include "core/GnssTime.h"
#include "core/LeapSeconds.h"
#include "core/Satellites.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/Rtcm3Decoders.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "rtcmstream/FrameBits.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/StreamEpochs.h"
#include "rtcmstream/StreamStart.h"
#include "rtcmstream/StreamWeek.h"

namespace {

using rtcmstream::StreamTime;

constexpr double kMinReferenceRadiusM = 6000000.0;
constexpr int kGpsWeekModulus = 1024;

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

// The MSM messages whose observations the reader decodes; the others (SBAS,
// QZSS, MSM1-3 and 6) still tell their epochs' instants.
bool DecodesMsm(int number) { return ClassifyMsm(number).system != 0; }

// Adds an MSM message the reader decodes to `epoch`; others add nothing.
void DecodeMsmInto(std::span<const uint8_t> frame, CEpoch& epoch, int leapSeconds) {
    const MsmMessage m = ClassifyMsm(rtcmstream::MessageNumber(frame));
    switch (m.kind) {
    case 4: DecodeMsm4(frame, m.system, epoch, leapSeconds); break;
    case 5: DecodeMsm5(frame, m.system, epoch, leapSeconds); break;
    case 7: DecodeMsm7(frame, m.system, epoch, leapSeconds); break;
    default: break;
    }
}

// The epochs of the stream the reader reads, dated from `start`, its time
// scales as the whole stream showed them.
rtcmstream::MsmEpochAssembly Assembly(const StreamTime& start, const rtcmstream::StreamScales& scales) {
    return rtcmstream::MsmEpochAssembly(start, &GpsMinusUtcAt, &DecodesMsm, scales);
}

// The full week of a GPS ephemeris (10-bit week, toe) met beside data at
// `data`: receivers send the week of transmission or the week of toe, so a
// record current for the data takes the week that puts its toe nearest
// them; any other keeps its own week (a stale record, or data days from
// the records that date them).
int GpsEphemerisWeek(int week10, double toe, const StreamTime& data) {
    const int week = ExtendGpsWeek(week10 % kGpsWeekModulus, data.week);
    rtcmstream::WeekTestimony beside;
    beside.toe = toe;
    beside.dataSecond = data.second;
    if (std::abs(week - data.week) > 1 || !rtcmstream::CanBeCurrent(beside)) return week;
    return rtcmstream::WeekNextTo(data.week, data.second, toe);
}

rtcmstream::WeekSystem WeekSystemOf(const tag_ServerEphemeris& eph) {
    switch (GetSatSystem(eph.satIndex)) {
    case kSysGalileo: return rtcmstream::WeekSystem::Galileo;
    case kSysBds: return rtcmstream::WeekSystem::Bds;
    default: return rtcmstream::WeekSystem::Gps;
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The epochs of the whole file as the walk from `start` reads them.
rtcmstream::StreamEpochs EpochsOfFile(const std::string& path, const StreamTime& start,
                                      const rtcmstream::StreamScales& scales) {
    rtcmstream::StreamEpochScan scan(start, &GpsMinusUtcAt, &DecodesMsm, scales);
    if (FilePtr file{platform::OpenRegularFile(path)})
        rtcmstream::ScanFrames(file.get(), [&](const rtcmstream::Frame& f) {
            scan.Take(f.Message());
            return true;
        });
    return scan.Finish();
}

}  // namespace

CFileRTCM::CFileRTCM(std::string path) : CFileGNSS(std::move(path)) {
    CFileGNSS::BuildFileList(GetFileName(), &m_dataSetFiles);
}

CFileRTCM::~CFileRTCM() { CloseStream(); }

void CFileRTCM::CloseStream() {
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
}

void CFileRTCM::ScanOwnDate() {
    m_dateScanned = true;
    FilePtr file{platform::OpenRegularFile(GetFileName())};
    if (!file) return;
    rtcmstream::StreamStart start(&DecodesMsm);
    rtcmstream::ScanFrames(file.get(), [&](const rtcmstream::Frame& f) {
        start.Take(f.Message());
        return true;
    });
    const rtcmstream::StreamStart::Start found = start.Find(rtcmstream::CurrentGpsWeek());
    m_scales = found.scales;
    m_dayGuessed = found.dayGuessed;
    if (found.second < 0.0) return;
    m_firstDataSecond = found.second;
    if (found.week > 0) m_ownWeek = found.week;
    m_ownDaysFromData = found.daysFromData;
}

StreamTime CFileRTCM::StartTime() {
    if (!m_dateScanned) ScanOwnDate();
    return {m_ownWeek ? *m_ownWeek : m_givenWeek.value_or(0), m_firstDataSecond};
}

std::optional<double> CFileRTCM::OwnDatingDaysFromData() {
    if (!m_dateScanned) ScanOwnDate();
    return m_ownWeek ? m_ownDaysFromData : std::nullopt;
}

bool CFileRTCM::DateFromEphemerides(const std::vector<tag_ServerEphemeris>& ephemerides) {
    if (!m_dateScanned) ScanOwnDate();
    if (m_ownWeek) return false;
    std::vector<rtcmstream::WeekTestimony> testimonies;
    for (const tag_ServerEphemeris& eph : ephemerides)
        if (eph.valid && rtcmstream::WeekWasBroadcast(WeekSystemOf(eph), eph.week))
            testimonies.push_back({eph.week, false, eph.toe, m_firstDataSecond, 0, false});
    double firstS = m_firstDataSecond;
    if (m_dayGuessed) {
        // The records chosen for its day tell the day of GLONASS data that
        // did not know it: the one they are current for.
        std::vector<rtcmstream::WeekTestimony> current = testimonies;
        for (rtcmstream::WeekTestimony& t : current) t.beside = true;
        const std::optional<int> days = rtcmstream::DaysAfterGuess(current);
        if (!days) return false;
        firstS = std::fmod(firstS + *days * kSecondsPerDay, rtcmstream::kWeekS);
        for (rtcmstream::WeekTestimony& t : testimonies) t.dataSecond = firstS;
    }
    const std::optional<int> week = rtcmstream::FirstDataWeek(testimonies, rtcmstream::CurrentGpsWeek());
    if (!week || (week == m_givenWeek && firstS == m_firstDataSecond)) return false;
    m_givenWeek = week;
    m_firstDataSecond = firstS;
    m_dayGuessed = false;
    return true;
}

int CFileRTCM::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                              double* antennaHeightM, double* /*geoidUndulationM*/, BLH* position, int* /*brand*/,
                              std::string* receiverId, std::string* antennaType, std::string* markerName,
                              CollectPointLog* /*points*/) {
    m_readNote.clear();
    FilePtr file{platform::OpenRegularFile(GetFileName())};
    if (!file) return kHeaderCannotOpen;
    bool seen1005 = false, seen1006 = false, ephemerisTaken = false;
    XYZ arp;
    double height = 0.0;
    std::string receiver = *receiverId, antenna = *antennaType, marker = *markerName;
    rtcmstream::StreamEpochScan scan(StartTime(), &GpsMinusUtcAt, &DecodesMsm, m_scales);

    rtcmstream::ScanFrames(file.get(), [&](const rtcmstream::Frame& f) {
        const std::span<const uint8_t> frame = f.Message();
        tag_ServerEphemeris eph{};
        switch (f.number) {
        case 1005:
            if (!seen1005) DecodeStationArp(frame, arp);
            seen1005 = true;
            break;
        case 1006:
            if (!seen1006) DecodeStationArpHeight(frame, arp, height);
            seen1006 = true;
            break;
        case 1019:
        case 1042:
            if (ephemerisTaken) break;
            if (f.number == 1019)
                DecodeGpsEphemeris(frame, eph);
            else
                DecodeBdsEphemeris(frame, eph);
            ephemerisTaken = eph.valid != 0;
            break;
        case 1033: DecodeAntennaReceiverInfo(frame, marker, receiver, antenna); break;
        case 1230: DecodeGloBiases(frame); break;
        default: break;
        }
        scan.Take(frame);
        return true;
    });

    // The epochs the walk delivers: those on the stream's time line.
    const rtcmstream::StreamEpochs epochs = scan.Finish();
    int day = 0, first = 0, last = 0, count = 0;
    for (size_t i = 0; i < epochs.decoded.size(); ++i) {
        if (!epochs.onLine[i]) continue;
        const rtcmstream::MsmEpoch& kept = epochs.decoded[i];
        if (count++ == 0) {
            day = kept.week * 7 + static_cast<int>(std::floor(kept.secondOfWeek / kSecondsPerDay));
            first = static_cast<int>(kept.secondOfWeek);
        }
        last = static_cast<int>(kept.secondOfWeek);
    }
    m_readNote = OutOfOrderEpochsNote(epochs.onLine);
    if (m_ownWeek && m_ownDaysFromData) {
        const std::string dated = platform::Format(kDatedByDistantEphemeridesText, *m_ownDaysFromData, *m_ownWeek);
        m_readNote = m_readNote.empty() ? dated : m_readNote + "; " + dated;
    }

    if (!seen1005 && !seen1006) arp = XYZ();
    *headerCode = kRtcmHeaderCode;
    *firstDay = day;
    *firstSecond = first;
    *lastSecond = last;
    *epochCount = count;
    *antennaHeightM = height;
    // A station the stream does not place keeps the position it had (none),
    // as the other readers leave it, not the earth's centre.
    const double radius = std::sqrt(arp.X * arp.X + arp.Y * arp.Y + arp.Z * arp.Z);
    const bool placed = radius > kMinReferenceRadiusM;
    if (placed) position->FromXYZ(arp);
    *receiverId = receiver;
    *antennaType = antenna;
    *markerName = marker;
    if (!ephemerisTaken) return kHeaderNoNavigation;
    return placed ? kHeaderPositionKnown : kHeaderNeedsPosition;
}

int CFileRTCM::ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                               std::vector<tag_TeshGloEphemeris>* glonass) {
    int count = 0;
    for (const std::string& name : m_dataSetFiles) {
        FilePtr file{platform::OpenRegularFile(name)};
        if (file) count += ScanEphemerides(file.get(), ephemerides, glonass);
    }
    return count;
}

int CFileRTCM::ScanEphemerides(std::FILE* file, std::vector<tag_ServerEphemeris>* ephemerides,
                               std::vector<tag_TeshGloEphemeris>* glonass) {
    // Each GPS record is dated by the data beside it in the stream.
    const StreamTime start = StartTime();
    const bool dated = start.week > 0;
    rtcmstream::MsmEpochAssembly data = Assembly(start, m_scales);
    const int leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    int count = 0;
    rtcmstream::ScanFrames(file, [&](const rtcmstream::Frame& f) {
        const std::span<const uint8_t> frame = f.Message();
        if (data.Take(frame).inEpoch) return true;
        tag_ServerEphemeris eph{};
        switch (f.number) {
        case 63:
        case 1042: DecodeBdsEphemeris(frame, eph); break;
        case 1019: {
            DecodeGpsEphemeris(frame, eph);
            const int week10 = eph.week % kGpsWeekModulus;
            eph.week = static_cast<uint16_t>(dated ? GpsEphemerisWeek(week10, eph.toe, data.Running())
                                                   : rtcmstream::FullGpsWeekUpTo(week10, rtcmstream::CurrentGpsWeek()));
            break;
        }
        case 1045: DecodeGalFnavEphemeris(frame, eph); break;
        case 1046: DecodeGalInavEphemeris(frame, eph); break;
        case 1020: {
            // GLONASS times are UTC-based: the leap seconds of the data's date.
            tag_TeshGloEphemeris glo{};
            if (DecodeGloEphemeris(frame, glo, data.LeapSeconds())) {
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

bool CFileRTCM::ReadEpochFromStream(CEpoch* epoch) {
    if (!m_stream || !m_assembly) return false;
    epoch->Clear();
    epoch->Record().headerCode = m_headerCode;
    if (!m_nextEpochStart.empty()) DecodeMsmInto(m_nextEpochStart, *epoch, m_assembly->LeapSeconds());
    m_nextEpochStart.clear();
    std::optional<rtcmstream::MsmEpoch> complete;
    rtcmstream::ScanFrames(m_stream, [&](const rtcmstream::Frame& f) {
        const std::span<const uint8_t> frame = f.Message();
        const rtcmstream::MsmEpochAssembly::Step step = m_assembly->Take(frame);
        if (step.leftOut) {
            // GLONASS that does not join its instant is read at none.
            epoch->Clear();
            epoch->Record().headerCode = m_headerCode;
        }
        if (step.closed && step.closed->decoded) {
            // The message belongs to the next epoch.
            complete = step.closed;
            m_nextEpochStart.assign(frame.begin(), frame.end());
            return false;
        }
        if (step.inEpoch) DecodeMsmInto(frame, *epoch, m_assembly->LeapSeconds());
        return true;
    });
    if (!complete) complete = m_assembly->Finish();
    if (!complete || !complete->decoded) return false;
    epoch->Record().secondOfWeek = complete->secondOfWeek;
    epoch->Record().gpsWeek = complete->week;
    return true;
}

bool CFileRTCM::ReadFirstEpoch(int headerCode, CEpoch* epoch) {
    CloseStream();
    m_walk.reset();
    const StreamTime start = StartTime();
    // The line needs the time of every epoch the walk will read: the
    // stream is scanned once ahead of it.
    const rtcmstream::StreamEpochs epochs = EpochsOfFile(GetFileName(), start, m_scales);
    m_stream = platform::OpenRegularFile(GetFileName());
    if (!m_stream) return false;
    m_headerCode = headerCode;
    m_assembly.emplace(Assembly(start, m_scales));
    m_nextEpochStart.clear();
    m_walk.emplace(epochs.onLine);
    return ReadNextEpoch(epoch);
}

bool CFileRTCM::ReadNextEpoch(CEpoch* epoch) {
    return m_walk && m_walk->Next([&] { return ReadEpochFromStream(epoch); });
}
