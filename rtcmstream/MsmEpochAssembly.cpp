#include "rtcmstream/MsmEpochAssembly.h"

#include <cmath>
#include <cstdlib>

#include "epochline/TimeLine.h"

namespace rtcmstream {

namespace {

// No sender's leap seconds lie further from those taken: GPS-UTC has
// been 0 to 18 s since 1980.
constexpr int64_t kLargestLeapMismatchMs = 30000;

double SecondOf(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// `a` less `b` within the week, -half a week to half a week.
int64_t AheadInWeek(int64_t a, int64_t b) {
    const int64_t d = InWeekMs(a - b);
    return d > kWeekMs / 2 ? d - kWeekMs : d;
}

// A difference of times whose days are not known, -half a day to half a
// day.
int64_t AheadInDay(int64_t d) {
    const int64_t r = (d % kDayMs + kDayMs) % kDayMs;
    return r > kDayMs / 2 ? r - kDayMs : r;
}

}  // namespace

MsmEpochAssembly::MsmEpochAssembly(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes,
                                   const StreamScales& scales)
    : m_start(start), m_leapAt(leapAt), m_decodes(decodes), m_bdsBehind(scales.bdsBehindMs) {
    m_leapAtStart = LeapSeconds();
    if (scales.glonassLeapSeconds)
        m_glonassAhead = OffsetVote(int64_t{m_leapAtStart - *scales.glonassLeapSeconds} * 1000);
}

int64_t MsmEpochAssembly::OnGpsTime(TimeScale scale, int64_t ms) const {
    switch (scale) {
    case TimeScale::Gps: break;
    case TimeScale::Glonass: return InWeekMs(ms - m_glonassAhead.Taken().value_or(0));
    case TimeScale::Bds: return InWeekMs(ms + m_bdsBehind.Taken().value_or(kBdtBehindGpsMs));
    }
    return ms;
}

int64_t MsmEpochAssembly::OpenMs() const {
    if (m_open->gpsMs) return *m_open->gpsMs;
    if (m_open->glonassMs) return OnGpsTime(TimeScale::Glonass, *m_open->glonassMs);
    return OnGpsTime(TimeScale::Bds, *m_open->bdsMs);
}

std::optional<int64_t> MsmEpochAssembly::NearMs() const {
    if (m_open) return OpenMs();
    if (m_lastS || m_start) return InWeekMs(std::llround(Running().second * 1000.0));
    return std::nullopt;
}

double MsmEpochAssembly::DatedNextToLast(double secondOfWeek) const {
    if (m_lastS) return epochline::DatedNextTo(*m_lastS, secondOfWeek);
    if (m_start) return epochline::DatedNextTo(m_start->week * kWeekS + m_start->second, secondOfWeek);
    return secondOfWeek;
}

StreamTime MsmEpochAssembly::Running() const {
    if (m_open) {
        const double second = SecondOf(OpenMs());
        const double seconds = DatedNextToLast(second);
        return {static_cast<int>(std::lround((seconds - second) / kWeekS)), second};
    }
    if (!m_lastS) return m_start.value_or(StreamTime{});
    const double week = std::floor(*m_lastS / kWeekS);
    return {static_cast<int>(week), *m_lastS - week * kWeekS};
}

int MsmEpochAssembly::LeapSeconds() const {
    if (!m_start || m_start->week <= 0 || !m_leapAt) return kPresentLeapSeconds;
    const StreamTime now = Running();
    return m_leapAt(now.week, now.second);
}

StreamScales MsmEpochAssembly::Scales() const {
    StreamScales scales;
    if (const std::optional<int64_t> ahead = m_glonassAhead.Agreed())
        scales.glonassLeapSeconds = m_leapAtStart - static_cast<int>(*ahead / 1000);
    scales.bdsBehindMs = m_bdsBehind.Agreed();
    return scales;
}

bool MsmEpochAssembly::ShowOffsets(TimeScale scale, int64_t ms) {
    const Open& open = *m_open;
    std::optional<int64_t> gps = open.gpsMs, glonass, bds;
    switch (scale) {
    case TimeScale::Gps:
        if (open.gpsMs) return false;
        gps = ms;
        glonass = open.glonassMs;
        bds = open.bdsMs;
        break;
    case TimeScale::Glonass:
        if (open.glonassMs || !gps) return false;
        glonass = ms;
        break;
    case TimeScale::Bds:
        if (open.bdsMs || !gps) return false;
        bds = ms;
        break;
    }
    bool glonassOff = false;
    if (glonass && m_moreAnnounced) {
        int64_t ahead = AheadInWeek(*glonass, *gps);
        if (open.dayGuessed) ahead = AheadInDay(ahead);
        if (ahead % 1000 == 0 && std::abs(ahead) <= kLargestLeapMismatchMs) {
            // How far the GLONASS message lies after the GPS one at the
            // offset taken; loss puts the later message of the two later.
            // Before one is taken, any offset but the sender's leap seconds
            // being ours (0) may be loss on an offset not yet shown.
            const std::optional<int64_t> taken = m_glonassAhead.Taken();
            const int64_t after = ahead - taken.value_or(0);
            const bool glonassLater = scale == TimeScale::Glonass;
            const bool lossCouldMake = !taken ? after != 0 : glonassLater ? after > 0 : after < 0;
            m_glonassAhead.Show(ahead, lossCouldMake);
            glonassOff = !lossCouldMake && ahead != m_glonassAhead.Taken();
        }
    }
    if (bds)
        for (const int64_t behind : {kBdtBehindGpsMs, int64_t{0}})
            if (InWeekMs(*bds + behind) == *gps) m_bdsBehind.Show(behind);
    return glonassOff;
}

bool MsmEpochAssembly::Joins(TimeScale scale, int64_t ms) const {
    const int64_t ahead = OnGpsTime(scale, ms) - OpenMs();
    // GLONASS messages alone on a guessed day meet the first message on
    // another scale at their time of day, whatever the day.
    if (m_open->dayGuessed && scale != TimeScale::Glonass) return AheadInDay(ahead) == 0;
    return ahead == 0;
}

MsmEpoch MsmEpochAssembly::Close() {
    MsmEpoch epoch;
    epoch.secondOfWeek = SecondOf(OpenMs());
    epoch.decoded = m_open->decoded;
    epoch.dayGuessed = m_open->dayGuessed;
    const double seconds = DatedNextToLast(epoch.secondOfWeek);
    epoch.week = static_cast<int>(std::lround((seconds - epoch.secondOfWeek) / kWeekS));
    m_lastS = seconds;
    m_lastDayGuessed = epoch.dayGuessed;
    m_open.reset();
    return epoch;
}

MsmEpochAssembly::Step MsmEpochAssembly::Take(std::span<const uint8_t> message) {
    const std::optional<MsmStamp> stamp = ReadMsmStamp(message);
    if (!stamp) return {};
    // GLONASS times on GPS time with the leap seconds taken, on the day
    // nearest the stream where the message does not know its day; BDS
    // messages keep their own scale.
    int64_t ms = stamp->ms;
    bool dayGuessed = false;
    if (stamp->scale == TimeScale::Glonass) {
        const std::optional<int64_t> near = NearMs();
        ms = GpsMsOfWeek(*stamp, LeapSeconds(), near);
        dayGuessed = stamp->day == kUnknownGlonassDay && (!near || (m_open ? m_open->dayGuessed : m_lastDayGuessed));
    }
    Step step;
    // GLONASS that a sure meeting shows off its instant (the sender's offset
    // changed, not yet taken again) is left out, never written at another.
    if (m_open && ShowOffsets(stamp->scale, ms)) {
        if (stamp->scale == TimeScale::Glonass) return step;
        if (!m_open->gpsMs && !m_open->bdsMs) {
            m_open.reset();
            step.leftOut = true;
        }
    }
    step.inEpoch = true;
    if (m_open && !Joins(stamp->scale, ms)) step.closed = Close();
    if (!m_open) {
        m_open.emplace();
        m_open->dayGuessed = dayGuessed;
    }
    Open& open = *m_open;
    switch (stamp->scale) {
    case TimeScale::Gps:
        if (!open.gpsMs) open.gpsMs = ms;
        break;
    case TimeScale::Glonass:
        if (!open.glonassMs) open.glonassMs = ms;
        break;
    case TimeScale::Bds:
        if (!open.bdsMs) open.bdsMs = ms;
        break;
    }
    // Another scale's message tells the day.
    if (stamp->scale != TimeScale::Glonass) open.dayGuessed = false;
    open.closedEarly = open.closedEarly || !stamp->more;
    open.decoded = open.decoded || (m_decodes && m_decodes(stamp->number));
    m_moreAnnounced = stamp->more;
    return step;
}

std::optional<MsmEpoch> MsmEpochAssembly::Finish() {
    if (!m_open) return std::nullopt;
    if (!m_open->closedEarly) {
        m_open.reset();
        return std::nullopt;
    }
    return Close();
}

}  // namespace rtcmstream
