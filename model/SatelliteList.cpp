#include "model/SatelliteList.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Archive.h"

namespace {

constexpr double kAbsent = 1e-20;  // a signal value of this magnitude or less is absent
constexpr int kMaxSatsPerEpoch = 60;
constexpr size_t kMinSatelliteRecordBytes = 2;
constexpr int kSatIndexCount = 801;  // entries of the per-satellite flags of a single point position

// The positions of an epoch that hold satellites; the count comes from a
// reader, the arrays are fixed.
int Positions(const tag_StaticEpoch& epoch) {
    return std::clamp(epoch.satCount, 0, kMaxSatsPerEpoch);
}

}  // namespace

CSatellite* SatelliteList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_satellites[static_cast<size_t>(index)].get();
}

CSatellite* SatelliteList::GetFirst() {
    m_cursor = 0;
    return GetAt(0);
}

CSatellite* SatelliteList::GetNext() {
    if (m_cursor < m_satellites.size()) ++m_cursor;
    return m_cursor < m_satellites.size() ? m_satellites[m_cursor].get() : nullptr;
}

CSatellite* SatelliteList::FindById(int satIndex) const {
    const auto it = m_byIndex.find(satIndex);
    return it == m_byIndex.end() ? nullptr : it->second;
}

void SatelliteList::AddEpoch(const tag_StaticEpoch& epoch, double intervalS, int& band1Count, int& band2Count,
                             int& band3Count) {
    int* counts[3] = {&band1Count, &band2Count, &band3Count};
    for (int i = 0; i < Positions(epoch); ++i) {
        const int s = epoch.satIndex[i];
        m_highestIndex = std::max(m_highestIndex, s);
        CSatellite* sat = FindById(s);
        if (!sat) {
            const auto at = std::find_if(m_satellites.begin(), m_satellites.end(),
                                         [s](const auto& p) { return p->GetId() >= s; });
            sat = m_satellites.insert(at, std::make_unique<CSatellite>(s))->get();
            m_byIndex.emplace(s, sat);
        }
        sat->AddObservation(intervalS, epoch.secondOfWeek, epoch.codeM[0][i], epoch.cn0DbHz[0][i], epoch.codeM[1][i],
                            epoch.cn0DbHz[1][i], epoch.codeM[2][i], epoch.cn0DbHz[2][i]);
        for (int b = 0; b < 3; ++b)
            if (std::fabs(epoch.phaseCycles[b][i]) > kAbsent) ++*counts[b];
    }
}

void SatelliteList::ClearPhaseRecords() {
    for (const auto& sat : m_satellites) sat->PhaseRecords().clear();
}

void SatelliteList::AddPhaseRecords(const tag_StaticEpoch& epoch) {
    for (int i = 0; i < Positions(epoch); ++i) {
        CSatellite* sat = FindById(epoch.satIndex[i]);
        if (!sat) continue;
        SatellitePhase r{};
        r.time = static_cast<uint32_t>(epoch.secondOfWeek + 0.5);
        for (int b = 0; b < 3; ++b) {
            r.pseudorange[b] = epoch.codeM[b][i];
            const double phase = epoch.phaseCycles[b][i];
            r.phase[b] = std::fabs(phase) > kAbsent ? phase : 0.0;
        }
        r.used = 1;
        sat->PhaseRecords().push_back(r);
    }
}

void SatelliteList::MarkUnusedPhases(const tag_StaticEpoch& epoch, const tag_SinglePosition& result) {
    const int n = epoch.satCount;
    const int m = result.gpsObserved + result.bdsObserved + result.bdsSet2Observed + result.gloObserved +
                  result.galObserved;
    if (m == n || n < 1) return;
    int cleared = 0;
    for (int i = 0; i < Positions(epoch); ++i) {
        const int s = epoch.satIndex[i];
        CSatellite* sat = FindById(s);
        if (!sat) continue;
        const bool observed = s >= 0 && s < kSatIndexCount && result.observed[s] != 0;
        if (observed) continue;
        std::vector<SatellitePhase>& phases = sat->PhaseRecords();
        if (phases.empty())
            throw std::invalid_argument("satellite " + std::to_string(s) + " has no phase record for this epoch");
        phases.back().used = 0;
        ++cleared;
        if (n == m + cleared) break;
    }
}

void SatelliteList::SetWeekCrossingAll() {
    for (const auto& sat : m_satellites) sat->SetWeekCrossing(1);
}

void SatelliteList::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_satellites.size());
        for (const auto& sat : m_satellites) ar.WriteObject(sat.get());
        return;
    }
    const uint32_t n = ar.ReadCount(kMinSatelliteRecordBytes);
    std::vector<std::unique_ptr<CSatellite>> loaded;
    loaded.reserve(n);
    for (uint32_t i = 0; i < n; ++i) loaded.push_back(ar.ReadObject<CSatellite>());
    m_satellites.clear();
    m_byIndex.clear();
    for (auto& sat : loaded) {
        if (!sat) continue;
        m_byIndex.emplace(sat->GetId(), sat.get());
        m_satellites.push_back(std::move(sat));
    }
    m_cursor = 0;
}

int CountIdsAbove400(const tag_StaticEpoch& epoch) {
    int count = 0;
    for (int i = 0; i < Positions(epoch); ++i)
        if (epoch.satIndex[i] > 400) ++count;
    return count;
}
