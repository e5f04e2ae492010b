// The satellites of one observation file, ascending by satellite index and
// found by index: filled while the file scans its epochs, refilled with
// per-epoch phase records by the observation-quality analysis, archived
// with the project.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Basaltdll.h"
#include "model/Satellite.h"

namespace platform {
class Archive;
}

class SatelliteList {
public:
    SatelliteList() = default;
    SatelliteList(const SatelliteList&) = delete;
    SatelliteList& operator=(const SatelliteList&) = delete;

    int GetCount() const { return static_cast<int>(m_satellites.size()); }
    // Null when the position is out of range.
    CSatellite* GetAt(int index) const;
    // Cursor walk in index order; null at the end.
    CSatellite* GetFirst();
    CSatellite* GetNext();
    // Null when the list does not hold that satellite index.
    CSatellite* FindById(int satIndex) const;
    // The highest satellite index AddEpoch has met (not archived).
    int GetHighestIndex() const { return m_highestIndex; }

    // Records one epoch: each satellite (created at its place when new)
    // takes the epoch's time, pseudoranges and C/N0 of signal slots 0-2;
    // the band counts grow by the signals with a carrier phase.
    void AddEpoch(const tag_StaticEpoch& epoch, double intervalS, int& band1Count, int& band2Count, int& band3Count);
    void ClearPhaseRecords();
    // Appends one phase record per satellite of the epoch that the list holds.
    void AddPhaseRecords(const tag_StaticEpoch& epoch);
    // After a single point position of the epoch: the newest phase record of
    // each satellite the position left out is marked unused.
    void MarkUnusedPhases(const tag_StaticEpoch& epoch, const tag_SinglePosition& result);
    void SetWeekCrossingAll();

    // The satellites as an object array of class CSatellite; a load replaces
    // the list and rebuilds the index map.
    void Serialize(platform::Archive& ar);

private:
    int m_highestIndex = 0;
    std::vector<std::unique_ptr<CSatellite>> m_satellites;  // ascending by index
    std::unordered_map<int, CSatellite*> m_byIndex;
    size_t m_cursor = 0;
};

// The number of the epoch's satellites whose index is above 400.
int CountIdsAbove400(const tag_StaticEpoch& epoch);
