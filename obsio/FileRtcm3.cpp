#include "obsio/FileRtcm3.h"

#include "core/LeapSeconds.h"

#include <cmath>
#include <memory>

#include "core/Coordinates.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "epochline/TimeLine.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/RtcmStreamWeek.h"
#include "platform/RegularFile.h"

namespace {

constexpr uint8_t kPreamble = 0xD3;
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

// GLONASS times are UTC-based: the leap seconds of the data's own date,
// the present value while nothing dates the file.
int LeapSecondsAt(const GpsWeekTime& time, bool dated) {
    return dated ? GpsMinusUtcAt(time.Week(), time.Second()) : kRtcmLeapSeconds;
}

// The time of an MSM message for following the stream's time line; the
// present leap seconds serve (seconds do not move a week), and a GLONASS
// time before the week's start is the end of the week before.
std::optional<double> MessageSecond(std::span<const uint8_t> frame, int number) {
    const int system = MsmTimeSystem(number);
    if (system == 0) return std::nullopt;
    MsmHeader h;
    DecodeMsmHeader(frame, system, kRtcmLeapSeconds, h);
    return h.epochTime < 0.0 ? h.epochTime + kSecondsPerWeek : h.epochTime;
}

// The messages of one epoch stand for one instant of the receiver. GPS and
// Galileo messages carry it in GPS time as it stands; BDS and GLONASS
// times are converted, and some receivers send their BDS messages on GPS
// time, which the conversion puts 14 s late. The epoch takes its first GPS
// or Galileo message's time where it has one.
bool CarriesGpsTime(int system) { return system == kMsmGps || system == kMsmGalileo; }

int DecodeMsmInto(std::span<const uint8_t> frame, const MsmMessage& m, CEpoch& epoch, int leapSeconds) {
    switch (m.kind) {
    case 4: return DecodeMsm4(frame, m.system, epoch, leapSeconds);
    case 5: return DecodeMsm5(frame, m.system, epoch, leapSeconds);
    default: return DecodeMsm7(frame, m.system, epoch, leapSeconds);
    }
}

// The MSM messages of one epoch gathered frame by frame, alike for the
// header's count, the scan of the epochs' times and the walk.
class EpochAssembly {
public:
    // Adds a frame to `epoch`, or only its time where there is no epoch (a
    // message's time and its multiple-message bit stand in its header);
    // the epoch's second of week when the frame ends the epoch.
    std::optional<double> Take(std::span<const uint8_t> frame, int leapSeconds, CEpoch* epoch) {
        const int number = RtcmMessageNumber(frame);
        const MsmMessage m = ClassifyMsm(number);
        if (m.system == 0) {
            if (!m_decoded || !UndecodedMsmClosesEpoch(frame, number, leapSeconds, m_second)) return std::nullopt;
        } else {
            m_decoded = true;
            int more = 0;
            if (epoch) {
                more = DecodeMsmInto(frame, m, *epoch, leapSeconds);
                m_second = epoch->GetSecondsOfWeek();
            } else {
                MsmHeader h;
                DecodeMsmHeader(frame, m.system, leapSeconds, h);
                more = h.multipleMessage;
                m_second = h.epochTime;
            }
            if (!m_gpsScaleSecond && CarriesGpsTime(m.system)) m_gpsScaleSecond = m_second;
            if (more != 0) return std::nullopt;
        }
        if (m_gpsScaleSecond) m_second = *m_gpsScaleSecond;
        if (epoch) epoch->Record().secondOfWeek = m_second;
        // An epoch outside the week is not one on its own: the following
        // messages join it.
        const double second = m_second;
        if (second < 0.0 || second > kSecondsPerWeek) return std::nullopt;
        *this = EpochAssembly();
        return second;
    }

private:
    bool m_decoded = false;  // a message went into the epoch
    double m_second = 0.0;   // the epoch's second of week as it stands
    std::optional<double> m_gpsScaleSecond;
};

double SecondsOf(const GpsWeekTime& time) { return time.Week() * static_cast<double>(kSecondsPerWeek) + time.Second(); }

// An epoch's time by its second of week, dated next to the epoch before it
// in the file, as the converter dates it.
GpsWeekTime DatedNextTo(const GpsWeekTime& previous, double secondOfWeek) {
    const double dated = epochline::DatedNextTo(SecondsOf(previous), secondOfWeek);
    return GpsWeekTime(static_cast<int>(std::lround((dated - secondOfWeek) / kSecondsPerWeek)), secondOfWeek);
}

// The times of a stream's epochs, assembled frame by frame as the walk
// assembles them and dated one after the other from the stream's start.
class EpochTimesScan {
public:
    EpochTimesScan(const GpsWeekTime& start, bool dated) : m_last(start), m_dated(dated) {}

    void Take(std::span<const uint8_t> frame) {
        const std::optional<double> second = m_assembly.Take(frame, LeapSecondsAt(m_last, m_dated), nullptr);
        if (!second) return;
        m_last = DatedNextTo(m_last, *second);
        m_times.push_back(m_last);
    }
    const std::vector<GpsWeekTime>& Times() const { return m_times; }
    // Which of them lie on the stream's time line.
    std::vector<bool> OnLine() const {
        std::vector<double> seconds;
        for (const GpsWeekTime& t : m_times) seconds.push_back(SecondsOf(t));
        return epochline::OnTimeLine(seconds);
    }

private:
    GpsWeekTime m_last;
    bool m_dated;
    EpochAssembly m_assembly;
    std::vector<GpsWeekTime> m_times;
};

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

void CFileRTCM::ScanOwnDate() {
    m_dateScanned = true;
    std::unique_ptr<std::FILE, FileCloser> file{platform::OpenRegularFile(GetFileName())};
    if (!file) return;
    std::vector<WeekTestimony> testimonies;
    // The time line of the data as far as the scan has come, its weeks
    // counted from the first data's; ephemerides met before any data wait
    // for it.
    std::optional<GpsWeekTime> line;
    size_t waiting = 0;
    ScanRtcmFrames(file.get(), [&](std::span<const uint8_t> frame) {
        const int number = RtcmMessageNumber(frame);
        if (const std::optional<double> second = MessageSecond(frame, number)) {
            if (!line) {
                m_firstDataSecond = *second;
                for (size_t i = 0; i < waiting; ++i) testimonies[i].dataSecond = *second;
                line = GpsWeekTime(0, *second);
            } else {
                line = TimeNextTo(*line, *second);
            }
            return true;
        }
        tag_ServerEphemeris eph{};
        WeekTestimony t;
        switch (number) {
        case 1019:
            DecodeGpsEphemeris(frame, eph);
            t.tenBit = true;
            break;
        case 63:
        case 1042: DecodeBdsEphemeris(frame, eph); break;
        case 1045: DecodeGalFnavEphemeris(frame, eph); break;
        case 1046: DecodeGalInavEphemeris(frame, eph); break;
        default: return true;
        }
        if (!eph.valid || !WeekWasBroadcast(eph)) return true;
        t.week = t.tenBit ? eph.week % kGpsWeekModulus : eph.week;
        t.toe = eph.toe;
        if (line) {
            t.dataSecond = line->Second();
            t.turnsBefore = line->Week();
        } else {
            ++waiting;
        }
        testimonies.push_back(t);
        return true;
    });
    if (line) m_ownWeek = FirstDataWeek(testimonies, CurrentGpsWeek());
}

GpsWeekTime CFileRTCM::StartTime() {
    if (!m_dateScanned) ScanOwnDate();
    return GpsWeekTime(m_ownWeek ? *m_ownWeek : m_givenWeek.value_or(0), m_firstDataSecond);
}

bool CFileRTCM::DateFromEphemerides(const std::vector<tag_ServerEphemeris>& ephemerides) {
    if (!m_dateScanned) ScanOwnDate();
    if (m_ownWeek) return false;
    std::vector<WeekTestimony> testimonies;
    for (const tag_ServerEphemeris& eph : ephemerides)
        if (eph.valid && WeekWasBroadcast(eph))
            testimonies.push_back({eph.week, false, eph.toe, m_firstDataSecond, 0});
    const std::optional<int> week = FirstDataWeek(testimonies, CurrentGpsWeek());
    if (!week || week == m_givenWeek) return false;
    m_givenWeek = week;
    return true;
}

int CFileRTCM::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                              double* antennaHeightM, double* /*geoidUndulationM*/, BLH* position, int* /*brand*/,
                              std::string* receiverId, std::string* antennaType, std::string* markerName,
                              CollectPointLog* /*points*/) {
    m_readNote.clear();
    std::unique_ptr<std::FILE, FileCloser> file{platform::OpenRegularFile(GetFileName())};
    if (!file) return kHeaderCannotOpen;
    const GpsWeekTime start = StartTime();
    const bool dated = start.Week() > 0;
    bool seen1005 = false, seen1006 = false, ephemerisTaken = false;
    XYZ arp;
    double height = 0.0;
    std::string receiver = *receiverId, antenna = *antennaType, marker = *markerName;
    EpochTimesScan epochs(start, dated);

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
                DecodeGpsEphemeris(frame, eph);
            else
                DecodeBdsEphemeris(frame, eph);
            ephemerisTaken = eph.valid != 0;
            return true;
        case 1033: DecodeAntennaReceiverInfo(frame, marker, receiver, antenna); return true;
        case 1230: DecodeGloBiases(frame); return true;
        default: break;
        }
        epochs.Take(frame);
        return true;
    });

    // The epochs the walk delivers: those on the stream's time line.
    const std::vector<bool> onLine = epochs.OnLine();
    int day = 0, first = 0, last = 0, count = 0;
    for (size_t i = 0; i < onLine.size(); ++i) {
        if (!onLine[i]) continue;
        const GpsWeekTime& kept = epochs.Times()[i];
        if (count++ == 0) {
            day = kept.Week() * 7 + static_cast<int>(std::floor(kept.Second() / kSecondsPerDay));
            first = static_cast<int>(kept.Second());
        }
        last = static_cast<int>(kept.Second());
    }
    m_readNote = OutOfOrderEpochsNote(onLine);

    if (!seen1005 && !seen1006) arp = XYZ();
    *headerCode = kRtcmHeaderCode;
    *firstDay = day;
    *firstSecond = first;
    *lastSecond = last;
    *epochCount = count;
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
    // Each GPS record is dated by the data beside it in the stream.
    GpsWeekTime line = StartTime();
    const bool dated = line.Week() > 0;
    const int leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    int count = 0;
    ScanRtcmFrames(file, [&](std::span<const uint8_t> frame) {
        const int number = RtcmMessageNumber(frame);
        if (const std::optional<double> second = MessageSecond(frame, number)) {
            line = TimeNextTo(line, *second);
            return true;
        }
        tag_ServerEphemeris eph{};
        switch (number) {
        case 63:
        case 1042: DecodeBdsEphemeris(frame, eph); break;
        case 1019: {
            DecodeGpsEphemeris(frame, eph);
            const int week10 = eph.week % kGpsWeekModulus;
            eph.week = static_cast<uint16_t>(dated ? GpsEphemerisWeek(week10, eph.toe, line)
                                                   : FullGpsWeekUpTo(week10, CurrentGpsWeek()));
            break;
        }
        case 1045: DecodeGalFnavEphemeris(frame, eph); break;
        case 1046: DecodeGalInavEphemeris(frame, eph); break;
        case 1020: {
            tag_TeshGloEphemeris glo{};
            if (DecodeGloEphemeris(frame, glo, LeapSecondsAt(line, dated))) {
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
    if (!m_stream) return false;
    epoch->Clear();
    epoch->Record().headerCode = m_headerCode;
    const int leapSeconds = LeapSecondsAt(m_lastReadTime, StartTime().Week() > 0);
    EpochAssembly assembly;
    bool complete = false;
    ScanRtcmFrames(m_stream, [&](std::span<const uint8_t> frame) {
        complete = assembly.Take(frame, leapSeconds, epoch).has_value();
        return !complete;
    });
    if (!complete) return false;
    m_lastReadTime = DatedNextTo(m_lastReadTime, epoch->GetSecondsOfWeek());
    epoch->Record().gpsWeek = m_lastReadTime.Week();
    return true;
}

bool CFileRTCM::ReadFirstEpoch(int headerCode, CEpoch* epoch) {
    CloseStream();
    m_walk.reset();
    const GpsWeekTime start = StartTime();
    // The line needs the time of every epoch the walk will read: the
    // stream is scanned once ahead of it.
    EpochTimesScan epochs(start, start.Week() > 0);
    {
        std::unique_ptr<std::FILE, FileCloser> file{platform::OpenRegularFile(GetFileName())};
        if (!file) return false;
        ScanRtcmFrames(file.get(), [&](std::span<const uint8_t> frame) {
            epochs.Take(frame);
            return true;
        });
    }
    m_stream = platform::OpenRegularFile(GetFileName());
    if (!m_stream) return false;
    m_headerCode = headerCode;
    m_lastReadTime = start;
    m_walk.emplace(epochs.OnLine());
    return ReadNextEpoch(epoch);
}

bool CFileRTCM::ReadNextEpoch(CEpoch* epoch) {
    return m_walk && m_walk->Next([&] { return ReadEpochFromStream(epoch); });
}
