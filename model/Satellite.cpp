#include "model/Satellite.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(CSatellite, platform::Serializable, 2, platform::SchemaPolicy::Versionable)

namespace {

constexpr size_t kTrackRecordBytes = 40;

template <class T>
void WriteList(platform::Archive& ar, const std::vector<T>& list) {
    ar.WriteCount(list.size());
    for (const T v : list) ar << v;
}

template <class T>
std::vector<T> ReadList(platform::Archive& ar) {
    const uint32_t n = ar.ReadCount(sizeof(T));
    std::vector<T> list(n);
    for (T& v : list) ar >> v;
    return list;
}

// A band's spans in order, week-adjusted as the owning satellite says.
class SpanWalk {
public:
    SpanWalk(const std::vector<uint32_t>& list, bool crossing) : m_list(list), m_crossing(crossing) {}

    std::optional<std::pair<uint32_t, uint32_t>> Next() {
        if (m_pos + 1 >= m_list.size()) return std::nullopt;
        uint32_t start = m_list[m_pos], end = m_list[m_pos + 1];
        m_pos += 2;
        if (m_crossing) Adjust(start, end);
        return std::make_pair(start, end);
    }

    static void Adjust(uint32_t& start, uint32_t& end) {
        if (end < start) {
            end += kSecondsPerWeek;
        } else if (end < kHalfWeek) {
            start += kSecondsPerWeek;
            end += kSecondsPerWeek;
        }
    }

private:
    const std::vector<uint32_t>& m_list;
    bool m_crossing;
    size_t m_pos = 0;
};

uint32_t WithinWeek(uint32_t t) {
    return t >= kSecondsPerWeek ? t - kSecondsPerWeek : t;
}

// Appends to `common` the overlaps of the spans of a and b in one band.
void IntersectBand(const CSatellite& a, const CSatellite& b, int band, std::vector<uint32_t>& common) {
    const std::vector<uint32_t>& listA = a.Band(band);
    const std::vector<uint32_t>& listB = b.Band(band);
    if (listA.empty() || listB.empty()) return;
    uint32_t firstA = listA.front(), lastA = listA.back();
    uint32_t firstB = listB.front(), lastB = listB.back();
    if (a.GetWeekCrossing()) SpanWalk::Adjust(firstA, lastA);
    if (b.GetWeekCrossing()) SpanWalk::Adjust(firstB, lastB);
    if (lastA < firstB || firstA > lastB) return;

    SpanWalk walkA(listA, a.GetWeekCrossing() != 0), walkB(listB, b.GetWeekCrossing() != 0);
    auto spanA = walkA.Next(), spanB = walkB.Next();
    while (spanA && spanB) {
        auto& [s1, e1] = *spanA;
        auto& [s2, e2] = *spanB;
        if (e1 < s2) {
            spanA = walkA.Next();
        } else if (s1 > e2) {
            spanB = walkB.Next();
        } else {
            const uint32_t end = std::min(e1, e2);
            common.push_back(WithinWeek(std::max(s1, s2)));
            common.push_back(WithinWeek(end));
            if (e1 <= e2) {
                s2 = end;
                spanA = walkA.Next();
            } else {
                s1 = end;
                spanB = walkB.Next();
            }
        }
    }
}

}  // namespace

void RAE::Set(const XYZ& local) {
    const double n = local.X, e = local.Y, u = local.Z;
    range = std::sqrt(n * n + e * e + u * u);
    azimuth = std::atan(e / n);
    // Behind the observer the arctangent points the wrong way. Due south
    // (east exactly 0) turns to pi as well, not to north.
    if (n < 0) azimuth += e < 0 ? -std::numbers::pi : std::numbers::pi;
    elevation = std::atan(u / std::sqrt(n * n + e * e));
}

std::string CSatellite::GetIdText() const {
    return FormatPrn(m_index);
}

void CSatellite::TakeTime(std::vector<uint32_t>& band, double gapS, double time) {
    const auto t = static_cast<uint32_t>(time);
    if (band.empty()) {
        band.push_back(t);
        band.push_back(t);
        return;
    }
    int64_t d = int64_t(t) - int64_t(band.back());
    if (d < 0 && -d > int64_t(kHalfWeek)) d += kSecondsPerWeek;  // the next week began
    if (double(d) > gapS && d > 1) {
        band.push_back(t);
        band.push_back(t);
    } else {
        band.back() = t;
    }
}

void CSatellite::AddObservation(double gapS, double time, double pr0, int cn0, double pr1, int cn1, double pr2,
                                int cn2) {
    TakeTime(m_bands[0], gapS, time);
    if (std::fabs(pr0) > 0) TakeTime(m_bands[1], gapS, time);
    if (std::fabs(pr1) > 0) TakeTime(m_bands[2], gapS, time);
    if (std::fabs(pr2) > 0) TakeTime(m_bands[3], gapS, time);
    m_sn.push_back(SatelliteSN{static_cast<uint32_t>(time + 0.5),
                               {static_cast<uint8_t>(cn0), static_cast<uint8_t>(cn1), static_cast<uint8_t>(cn2)},
                               0});
}

void CSatellite::AddBandSpan(int band, uint32_t start, uint32_t end) {
    std::vector<uint32_t>& list = m_bands.at(static_cast<size_t>(band));
    list.push_back(start);
    list.push_back(end);
}

void CSatellite::ClearBand(int band) {
    m_bands.at(static_cast<size_t>(band)).clear();
}

void CSatellite::WeekAdjust(uint32_t& start, uint32_t& end) const {
    if (m_weekCrossing) SpanWalk::Adjust(start, end);
}

bool CSatellite::GetBandSpan(int band, int adjust, uint32_t& first, uint32_t& last) const {
    const std::vector<uint32_t>& list = m_bands.at(static_cast<size_t>(band));
    if (list.empty()) return false;
    first = list.front();
    last = list.back();
    if (adjust == 1) WeekAdjust(first, last);
    return true;
}

bool CSatellite::GetFirstSpan(int band, int adjust, uint32_t& start, uint32_t& end) {
    m_spanList = &m_bands.at(static_cast<size_t>(band));
    m_spanAdjust = adjust;
    m_spanCursor = 0;
    return GetNextSpan(start, end);
}

bool CSatellite::GetNextSpan(uint32_t& start, uint32_t& end) {
    if (!m_spanList || m_spanCursor >= m_spanList->size()) return false;
    start = (*m_spanList)[m_spanCursor++];
    if (m_spanCursor >= m_spanList->size()) return false;
    end = (*m_spanList)[m_spanCursor++];
    if (m_spanAdjust == 1) WeekAdjust(start, end);
    return true;
}

bool CSatellite::GetFirstSN(int& cn0, int& cn1, int& cn2) {
    m_snCursor = 0;
    return GetNextSN(cn0, cn1, cn2);
}

bool CSatellite::GetNextSN(int& cn0, int& cn1, int& cn2) {
    if (m_snCursor >= m_sn.size()) return false;
    const SatelliteSN& r = m_sn[m_snCursor++];
    cn0 = r.cn0[0];
    cn1 = r.cn0[1];
    cn2 = r.cn0[2];
    return true;
}

void CSatellite::CopyBands(const CSatellite& other) {
    m_index = other.m_index;
    m_weekCrossing = other.m_weekCrossing;
    for (size_t b = 0; b < 4; ++b) {
        const std::vector<uint32_t> from = other.m_bands[b];  // a copy: other may be this satellite
        m_bands[b].insert(m_bands[b].end(), from.begin(), from.end());
    }
}

bool CSatellite::IntersectSatellites(const CSatellite& a, const CSatellite& b) {
    // a or b may be this satellite; build into fresh lists first.
    std::array<std::vector<uint32_t>, 4> common;
    IntersectBand(a, b, 0, common[0]);
    if (m_bands[0].empty() && common[0].empty()) return false;
    for (int band = 1; band < 4; ++band) IntersectBand(a, b, band, common[static_cast<size_t>(band)]);
    m_index = a.m_index;
    m_weekCrossing = a.m_weekCrossing;
    for (size_t band = 0; band < 4; ++band)
        m_bands[band].insert(m_bands[band].end(), common[band].begin(), common[band].end());
    return true;
}

bool CSatellite::IsExcluded(int64_t t) const {
    const std::vector<uint32_t>& list = m_bands[4];
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        int64_t lo = int64_t(list[i]) - 1;
        if (lo < 0) lo = int64_t(list[i]) + kSecondsPerWeek - 1;
        int64_t hi = int64_t(list[i + 1]) + 1;
        if (hi > int64_t(kSecondsPerWeek) - 1) hi = int64_t(list[i + 1]) - (kSecondsPerWeek - 1);
        if (lo <= t && t <= hi) return true;
        const bool wraps = lo > int64_t(kHalfWeek) && hi < int64_t(kHalfWeek);
        if (wraps && (t > lo || t < hi)) return true;
    }
    return false;
}

void CSatellite::AddUsage(int count, const uint16_t codes[], const uint32_t times[]) {
    for (int i = 0; i < count; ++i) {
        m_usageCodes.push_back(codes[i]);
        m_usageTimes.push_back(times[i]);
    }
}

void CSatellite::ClearTracking() {
    m_usageCodes.clear();
    m_usageTimes.clear();
}

void CSatellite::TakeUsage(CSatellite& other) {
    m_usageCodes = std::move(other.m_usageCodes);
    m_usageTimes = std::move(other.m_usageTimes);
    other.ClearTracking();
}

void CSatellite::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_track.size());
        for (const RAET& p : m_track) {
            ar << uint64_t(0) << p.range << p.azimuth << p.elevation << p.time;
        }
        for (const uint8_t mark : m_chartMarks) ar << mark;
        ar.WriteCount(m_sn.size());
        for (const SatelliteSN& r : m_sn) ar << r.time << r.cn0[0] << r.cn0[1] << r.cn0[2] << uint8_t(0);
        for (size_t b = 1; b <= 3; ++b) WriteList(ar, m_bands[b]);
        ar << m_index << uint16_t(0);
        ar.WriteCount(0);  // a list no reader uses
        WriteList(ar, m_bands[0]);
        WriteList(ar, m_usageCodes);
        WriteList(ar, m_usageTimes);
        WriteList(ar, m_bands[4]);
        return;
    }

    const int schema = ar.GetObjectSchema();
    if (schema == 2) {
        const uint32_t n = ar.ReadCount(kTrackRecordBytes);
        m_track.assign(n, RAET{});
        for (RAET& p : m_track) {
            uint64_t dropped = 0;
            ar >> dropped >> p.range >> p.azimuth >> p.elevation >> p.time;
        }
    }
    if (schema == 1 || schema == 2) {
        for (uint8_t& mark : m_chartMarks) ar >> mark;
        const uint32_t n = ar.ReadCount(sizeof(SatelliteSN));
        m_sn.assign(n, SatelliteSN{});
        for (SatelliteSN& r : m_sn) ar >> r.time >> r.cn0[0] >> r.cn0[1] >> r.cn0[2] >> r.reserved;
        for (size_t b = 1; b <= 3; ++b) m_bands[b] = ReadList<uint32_t>(ar);
        uint16_t reserved = 0;
        ar >> m_index >> reserved;
    }
    ReadList<uint16_t>(ar);  // dropped
    m_bands[0] = ReadList<uint32_t>(ar);
    m_usageCodes = ReadList<uint16_t>(ar);
    m_usageTimes = ReadList<uint32_t>(ar);
    m_bands[4] = ReadList<uint32_t>(ar);
}
