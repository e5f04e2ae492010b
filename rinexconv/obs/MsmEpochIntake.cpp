#include "obs/MsmEpochIntake.h"

#include <cmath>
#include <optional>

#include "epochline/TimeLine.h"
#include "nav/LeapSeconds.h"
#include "rtcm/MsmDecoder.h"

namespace obsmill {

namespace {
int SystemOfMessage(int number) {
    switch (number) {
    case 1074: return kMsmGps;
    case 1084: return kMsmGlonass;
    case 1094: return kMsmGalileo;
    case 1124: return kMsmBds;
    default: return 0;
    }
}

// The system whose time an MSM message's header carries (SBAS, QZSS and
// NavIC count GPS time); 0 for a message that is no MSM.
int TimeSystemOfMsm(int number) {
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

// Epoch times are whole milliseconds: within half of one they are the same.
constexpr double kSameEpochS = 0.0005;

// GLONASS epochs are on UTC(SU): GPS-UTC of the data's date, not today's.
int GpsUtcOffsetAt(const MsmTimeLine& time) {
    return time.week > 0 ? GpsMinusUtcAt(time.week, time.referenceS) : 18;
}

constexpr double kWeekS = 604800.0;

// Adds an MSM frame to the epoch collecting in `range`: an MSM4 message's
// signals, or another MSM message that ends the epoch of its time. True when
// the frame completes the epoch.
bool CollectMsmFrame(tagRangeEpoch& range, const MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                     size_t frameBytes) {
    if (const int system = SystemOfMessage(messageNumber); system != 0) {
        const int more = DecodeMsm4(frame, frameBytes, system, range, GpsUtcOffsetAt(time));
        if (more < 0) return false;
        if (range.gpsTimeS < 0.0 && (system == kMsmGps || system == kMsmGalileo)) range.gpsTimeS = range.timeOfWeekS;
        return more == 0;
    }
    const int system = TimeSystemOfMsm(messageNumber);
    if (system == 0 || range.satCount == 0) return false;
    int multiple = 1, iods = 0, bitPos = 0;
    double t = 0.0;
    MsmHeader header;
    // Only the time and the bit count here: masks beyond 64 cells do not.
    DecodeMsmHeader(frame, frameBytes, system, multiple, iods, header, bitPos, t, GpsUtcOffsetAt(time));
    return multiple == 0 && std::fabs(t - range.timeOfWeekS) < kSameEpochS;
}

// The time of a completed epoch, dated next to the epoch before it, which
// it then becomes for the next; none for an epoch without a time of week.
std::optional<MsmEpochTime> DateEpoch(const tagRangeEpoch& epoch, MsmTimeLine& time) {
    // The messages of one epoch stand for one instant of the receiver. GPS
    // and Galileo messages carry it in GPS time as it stands; BDS and
    // GLONASS times are converted, and some receivers send their BDS
    // messages on GPS time, which the conversion puts 14 s late.
    const double t = epoch.gpsTimeS >= 0.0 ? epoch.gpsTimeS : epoch.timeOfWeekS;
    if (t < 0.0 || t >= kWeekS || !IsWholeMillisecond(t)) return std::nullopt;
    const double dated = epochline::DatedNextTo(time.week * kWeekS + time.referenceS, t);
    time.week = static_cast<int>(std::lround((dated - t) / kWeekS));
    time.referenceS = t;
    return MsmEpochTime{time.week, t};
}

// Hands the epoch collected in `range` to the writer when it lies on the
// line, and clears it.
void CompleteEpoch(tagRangeEpoch& range, MsmTimeLine& time, tagEpochStore& store, const NavTimeContext& context,
                   bool& firstFlag, const ObsOutput& output) {
    tagRangeEpoch epoch = range;
    ClearRangeEpoch(range);
    firstFlag = false;
    ClearObsAccumulator(store);
    const std::optional<MsmEpochTime> dated = DateEpoch(epoch, time);
    if (!dated) return;
    // An epoch off the line (a damaged time whose checksum holds, a copy)
    // was counted by the scan and is not written.
    const size_t index = time.completed++;
    if (index >= time.onLine.size() || !time.onLine[index]) return;
    time.lineWeek = dated->week;
    time.lineS = dated->secondOfWeek;
    store.week = dated->week;
    for (int i = 0; i < epoch.satCount && i < kEpochCapacity; ++i) {
        const int s = epoch.sats[i];
        if (s >= kSatIndexCount) continue;
        store.marker = kRecordMarker;
        store.list[i] = uint8_t(s);
        for (int k = 0; k < kSlotCount; ++k) store.obs[s][k] = epoch.obs[i][k];
    }
    WriteObsEpoch(store, context, dated->secondOfWeek, output);
}
}  // namespace

CMsmEpochScan::CMsmEpochScan(int week, double referenceS) : m_range(std::make_unique<tagRangeEpoch>()) {
    ClearRangeEpoch(*m_range);
    m_start.week = week;
    m_start.referenceS = referenceS;
    m_time = m_start;
}

CMsmEpochScan::~CMsmEpochScan() = default;

void CMsmEpochScan::Take(int messageNumber, const uint8_t* frame, size_t frameBytes) {
    if (!CollectMsmFrame(*m_range, m_time, messageNumber, frame, frameBytes)) return;
    const std::optional<MsmEpochTime> dated = DateEpoch(*m_range, m_time);
    ClearRangeEpoch(*m_range);
    if (dated) m_epochs.push_back(*dated);
}

MsmTimeLine CMsmEpochScan::Line() const {
    std::vector<double> timesS;
    for (const MsmEpochTime& e : m_epochs) timesS.push_back(e.week * kWeekS + e.secondOfWeek);
    MsmTimeLine line = m_start;
    line.onLine = epochline::OnTimeLine(timesS);
    line.lineWeek = m_start.week;
    line.lineS = m_start.referenceS;
    for (size_t i = m_epochs.size(); i-- > 0;)
        if (line.onLine[i]) {
            line.lineWeek = m_epochs[i].week;
            line.lineS = m_epochs[i].secondOfWeek;
        }
    return line;
}

int StoreMsmEpoch(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                  size_t frameBytes, tagEpochStore& store, const NavTimeContext& context, bool& firstFlag,
                  const ObsOutput& output) {
    if (firstFlag) SetHeaderPending(true);
    if (SystemOfMessage(messageNumber) == 0) return 1;
    if (!CollectMsmFrame(range, time, messageNumber, frame, frameBytes)) return 1;
    CompleteEpoch(range, time, store, context, firstFlag, output);
    return 0;
}

int EndMsmEpochByOtherMessage(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                              size_t frameBytes, tagEpochStore& store, const NavTimeContext& context,
                              bool& firstFlag, const ObsOutput& output) {
    if (SystemOfMessage(messageNumber) != 0) return 1;
    if (!CollectMsmFrame(range, time, messageNumber, frame, frameBytes)) return 1;
    CompleteEpoch(range, time, store, context, firstFlag, output);
    return 0;
}

}  // namespace obsmill
