#include "rtcmstream/MsmEpochAssembly.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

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

}  // namespace

MsmEpochAssembly::MsmEpochAssembly(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes)
    : m_start(start), m_leapAt(leapAt), m_decodes(decodes) {}

int64_t MsmEpochAssembly::BdsOnGpsTime(int64_t bdsMs) const {
    return InWeekMs(bdsMs + m_bdsBehindMs.value_or(kBdtBehindGpsMs));
}

int64_t MsmEpochAssembly::OpenMs() const {
    if (m_open->gpsMs) return *m_open->gpsMs;
    if (m_open->glonassMs) return *m_open->glonassMs;
    return BdsOnGpsTime(*m_open->bdsMs);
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

bool MsmEpochAssembly::GlonassMeetsGps(int64_t glonassMs, int64_t gpsMs) {
    if (m_glonassAheadMs) return glonassMs == gpsMs;
    // Only the sender's word that the two are one epoch tells a leap second
    // taken amiss from the next instant at a one-second rate.
    const int64_t ahead = AheadInWeek(glonassMs, gpsMs);
    if (!m_moreAnnounced) return ahead == 0;
    if (ahead % 1000 != 0 || std::abs(ahead) > kLargestLeapMismatchMs) return false;
    m_glonassAheadMs = ahead;
    return true;
}

bool MsmEpochAssembly::BdsMeetsGps(int64_t bdsMs, int64_t gpsMs) {
    const std::initializer_list<int64_t> either = {kBdtBehindGpsMs, 0};
    const std::initializer_list<int64_t> learned = {m_bdsBehindMs.value_or(0)};
    for (const int64_t behind : m_bdsBehindMs ? learned : either) {
        if (InWeekMs(bdsMs + behind) != gpsMs) continue;
        m_bdsBehindMs = behind;
        return true;
    }
    return false;
}

bool MsmEpochAssembly::Joins(TimeScale scale, int64_t ms) {
    Open& open = *m_open;
    if (open.gpsMs) {
        switch (scale) {
        case TimeScale::Gps: return ms == *open.gpsMs;
        case TimeScale::Glonass: return GlonassMeetsGps(ms, *open.gpsMs);
        case TimeScale::Bds: return BdsMeetsGps(ms, *open.gpsMs);
        }
    }
    if (open.glonassMs) {
        switch (scale) {
        case TimeScale::Gps: {
            const bool learning = !m_glonassAheadMs;
            if (!GlonassMeetsGps(*open.glonassMs, ms)) return false;
            if (learning) open.glonassMs = ms;
            return true;
        }
        case TimeScale::Glonass: return ms == *open.glonassMs;
        case TimeScale::Bds: return BdsOnGpsTime(ms) == *open.glonassMs;
        }
    }
    switch (scale) {
    case TimeScale::Gps: return BdsMeetsGps(*open.bdsMs, ms);
    case TimeScale::Glonass: return ms == BdsOnGpsTime(*open.bdsMs);
    case TimeScale::Bds: return ms == *open.bdsMs;
    }
    return false;
}

MsmEpoch MsmEpochAssembly::Close() {
    MsmEpoch epoch;
    epoch.secondOfWeek = SecondOf(OpenMs());
    epoch.decoded = m_open->decoded;
    const double seconds = DatedNextToLast(epoch.secondOfWeek);
    epoch.week = static_cast<int>(std::lround((seconds - epoch.secondOfWeek) / kWeekS));
    m_lastS = seconds;
    m_open.reset();
    return epoch;
}

MsmEpochAssembly::Step MsmEpochAssembly::Take(std::span<const uint8_t> message) {
    const std::optional<MsmStamp> stamp = ReadMsmStamp(message);
    if (!stamp) return {};
    // GLONASS times on GPS time as far as the stream showed them; BDS
    // messages keep their own scale until they meet another message.
    int64_t ms = stamp->ms;
    if (stamp->scale == TimeScale::Glonass)
        ms = InWeekMs(GpsMsOfWeek(*stamp, LeapSeconds(), NearMs()) - m_glonassAheadMs.value_or(0));
    Step step;
    step.inEpoch = true;
    const bool glonassAheadKnown = m_glonassAheadMs.has_value();
    if (m_open && !Joins(stamp->scale, ms)) step.closed = Close();
    if (stamp->scale == TimeScale::Glonass && !glonassAheadKnown && m_glonassAheadMs)
        ms = InWeekMs(ms - *m_glonassAheadMs);
    if (!m_open) m_open.emplace();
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
