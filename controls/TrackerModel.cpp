/*
 * Keeps the excluded time spans of the satellites as pixel bars, the trackers, that can be edited.
 * Fill sets the check boxes, and Layout works out the time scale and builds the trackers from the
 * spans in band 4. Each edit changes m_trackers, and StoreTrackers writes the whole list back.
 * Fill and Layout must therefore run before the first edit: m_checked is indexed by row, and an
 * unbuilt list would erase the stored spans.
 */
#include "controls/TrackerModel.h"

#include "model/Satellite.h"

#include <algorithm>
#include <cmath>

void CTrackerModel::Reset() {
    m_satellites.clear();
    m_checked.clear();
    m_trackers.clear();
    m_editable = false;
}

void CTrackerModel::Fill(bool editable) {
    m_editable = editable;
    m_checked.clear();
    for (CSatellite* satellite : m_satellites) {
        // A satellite starts checked when it has data: the solver used it, or
        // it was observed at all (a line not processed yet) and not excluded
        // from end to end. Unchecking clears the solver's use, so a cleared
        // box stays cleared.
        uint32_t first = 0, last = 0;
        m_checked.push_back(satellite->HasData() || (satellite->GetBandSpan(0, 1, first, last) &&
                                                     !IsWhollyExcluded(*satellite, first, last)));
    }
}

// One span alone must cover the whole range: for 100 to 500, the spans 100 to 300 and 300 to 500
// do not count.
bool CTrackerModel::IsWhollyExcluded(CSatellite& satellite, uint32_t first, uint32_t last) {
    uint32_t start = 0, end = 0;
    for (bool more = satellite.GetFirstSpan(4, 1, start, end); more; more = satellite.GetNextSpan(start, end))
        if (start <= first && end >= last) return true;
    return false;
}

bool CTrackerModel::IsRowChecked(int row) const {
    if (row == SatelliteCount()) return true;  // the time row
    return row >= 0 && row < SatelliteCount() && m_checked[size_t(row)];
}

int CTrackerModel::RowAt(int y) const {
    // Layout can leave a height of zero or less in a low window. A negative y is refused before
    // the division, since -5 / 20 is 0 and would hit the first row.
    if (m_rowHeight <= 0 || y < 0) return -1;
    const int row = y / m_rowHeight;
    return row < SatelliteCount() ? row : -1;
}

void CTrackerModel::Layout(int clientWidth, int clientHeight) {
    if (m_satellites.empty()) return;
    // Starts reversed so that the first observed span replaces both ends. If no satellite has one,
    // t1 stays below t0 and the scale falls back to 1.0.
    uint32_t t0 = 2 * kWeekSeconds, t1 = 0;
    for (CSatellite* satellite : m_satellites) {
        uint32_t first = 0, last = 0;
        if (!satellite->GetBandSpan(0, 1, first, last)) continue;
        t0 = std::min(t0, first);
        t1 = std::max(t1, last);
    }
    m_t0 = int(t0);
    m_t1 = int(t1);
    m_rowHeight = (clientHeight - kTimeRowHeight) / SatelliteCount();
    m_scale = m_t1 > m_t0 ? double(clientWidth - kBarLeft) / (m_t1 - m_t0) : 1.0;

    // Trackers are in pixels, so a new size or time range means building them again; the selection
    // is lost.
    m_trackers.clear();
    for (int row = 0; row < SatelliteCount(); ++row) {
        uint32_t start = 0, end = 0;
        for (bool more = Satellite(row)->GetFirstSpan(4, 1, start, end); more;
             more = Satellite(row)->GetNextSpan(start, end))
            m_trackers.push_back({XAt(start), XEndAt(end), row, false});
    }
}

bool CTrackerModel::ObservedRange(int row, int& left, int& right) const {
    uint32_t first = 0, last = 0;
    if (!Satellite(row)->GetBandSpan(0, 1, first, last)) return false;
    left = XAt(first);
    right = XEndAt(last);
    return right > left;
}

int CTrackerModel::TrackerAt(int row, int x) const {
    for (size_t i = 0; i < m_trackers.size(); ++i)
        if (m_trackers[i].row == row && x >= m_trackers[i].left && x <= m_trackers[i].right) return int(i);
    return -1;
}

// A miss leaves the current selection as it was.
bool CTrackerModel::SelectTrackerAt(int row, int x) {
    const int hit = TrackerAt(row, x);
    if (hit < 0) return false;
    for (size_t i = 0; i < m_trackers.size(); ++i) m_trackers[i].selected = int(i) == hit;
    return true;
}

// Widens the row's trackers that the band touches, or adds a new one, always within the observed
// range. Tracker 100 to 150, band 140 to 200 and range 80 to 180 give 100 to 180. Several touched
// trackers are widened one by one, not joined.
bool CTrackerModel::MarkSpan(int row, int bandLeft, int bandRight) {
    if (!m_editable || row < 0 || row >= SatelliteCount() || !IsRowChecked(row)) return false;
    if (bandLeft > bandRight) std::swap(bandLeft, bandRight);
    int spanLeft = 0, spanRight = 0;
    if (!ObservedRange(row, spanLeft, spanRight)) return false;
    bool widened = false;
    for (Tracker& tracker : m_trackers) {
        tracker.selected = false;
        if (tracker.row != row || tracker.right < bandLeft || tracker.left > bandRight) continue;
        tracker.left = std::max(std::min(tracker.left, bandLeft), spanLeft);
        tracker.right = std::min(std::max(tracker.right, bandRight), spanRight);
        tracker.selected = true;
        widened = true;
    }
    if (!widened) {
        const int left = std::max(bandLeft, spanLeft);
        const int right = std::min(bandRight, spanRight);
        // A band without width, or one outside the observed range, adds nothing.
        if (right <= left) return false;
        m_trackers.push_back({left, right, row, true});
    }
    StoreTrackers();
    return true;
}

void CTrackerModel::ToggleCheck(int row) {
    if (row < 0 || row >= SatelliteCount()) return;
    const bool checked = !m_checked[size_t(row)];
    m_checked[size_t(row)] = checked;
    // Checking a row ends here with no exclusion left on it; unchecking puts one tracker over its
    // whole observed range.
    std::erase_if(m_trackers, [row](const Tracker& tracker) { return tracker.row == row; });
    if (!checked) {
        Satellite(row)->ClearTracking();
        int left = 0, right = 0;
        if (ObservedRange(row, left, right)) m_trackers.push_back({left, right, row, false});
    }
    StoreTrackers();
}

void CTrackerModel::DeleteTracker(size_t index) {
    if (index >= m_trackers.size()) return;
    m_trackers.erase(m_trackers.begin() + std::ptrdiff_t(index));
    StoreTrackers();
}

// Turns pixels back into seconds, the reverse of the scale set in Layout. With t0 1000 and scale
// 0.5, edges 50 and 100 pixels right of kBarLeft give 1099.5 and 1200.5, cut to 1099 and 1200.
// Times at or past the end of the week go on from 0.
std::pair<uint32_t, uint32_t> CTrackerModel::StoredSpan(int t0, double scale, int left, int right) {
    double start = std::trunc(t0 + (left - kBarLeft) / scale - 0.5);
    if (start < 0) start = 0;
    if (start >= kWeekSeconds) start -= kWeekSeconds;
    double end = std::trunc(t0 + (right - kBarLeft) / scale + 0.5);
    if (end >= kWeekSeconds) end -= kWeekSeconds;
    // A negative double must not reach the unsigned conversion, which would be undefined.
    return {uint32_t(start), uint32_t(std::max(end, 0.0))};
}

void CTrackerModel::StoreTrackers() {
    // Every satellite is cleared before anything is added, because one satellite can have several
    // trackers.
    for (CSatellite* satellite : m_satellites) satellite->ClearBand(4);
    for (const Tracker& tracker : m_trackers) {
        if (tracker.row < 0 || tracker.row >= SatelliteCount()) continue;
        const auto [start, end] = StoredSpan(m_t0, m_scale, tracker.left, tracker.right);
        Satellite(tracker.row)->AddBandSpan(4, start, end);
    }
}
