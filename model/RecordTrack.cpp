/*
 * Keeps the epochs of one trajectory as owning raw pointers, beside a list of positions that picks
 * out the displayed ones. Filters set only the hidden flag of the records; BuildDisplayIndex reads
 * it through IsShownBy, so it has to run again after a filter or a change of the list before
 * selector 0 gives current results. Smoothing and a change of base rewrite the records in place. A
 * load assembles the complete new list first and gives up the old records only when it has
 * succeeded.
 */
#include "model/RecordTrack.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/MyObject.h"
#include "model/Record.h"
#include "platform/Archive.h"

namespace {

// Every record takes at least its two-byte tag.
constexpr size_t kMinRecordBytes = 2;

// Only types 4 and 5 count. An epoch already smoothed has type 101 and so never serves as the
// source for the next one.
bool IsCarrier(const CRecord* r) {
    return r->GetSolutionType() == kSolutionFix || r->GetSolutionType() == kSolutionFloat;
}

// The time, distance and count filters keep named records visible whatever the spacing.
bool IsNamed(const CRecord* r) { return !r->GetName().empty(); }

// s continues p's motion for dt seconds (negative: backwards from p).
void Extrapolate(CRecord& s, const CRecord& p, double dt) {
    // Speeds are in mm/s, hence the division: 1500 mm/s over 2 s moves the vector by 3 m, and over
    // -2 s by -3 m.
    const XYZ v = p.GetVector();
    const int32_t* speed = p.GetSpeedMm();
    const XYZ moved(v.X + speed[0] * dt / 1000.0, v.Y + speed[1] * dt / 1000.0, v.Z + speed[2] * dt / 1000.0);
    s.SetSmoothed(moved, speed, p.GetRms());
}

// Places s on the straight line from p to n by its share of the time between them. With p at 100
// s, n at 104 s and s at 101 s the share is 0.25: X from 10 to 12 gives 10.5, and a speed from
// 1000 to 2000 gives 1250. Speeds are truncated to whole mm/s, and the rms is taken from n.
void Interpolate(CRecord& s, const CRecord& p, const CRecord& n) {
    const double T = p.TimeTo(n);
    const double t = p.TimeTo(s);
    // Neighbours at one time give no rate to interpolate by.
    if (T == 0.0) {
        Extrapolate(s, p, t);
        return;
    }
    const int32_t* ps = p.GetSpeedMm();
    const int32_t* ns = n.GetSpeedMm();
    int32_t speed[3];
    for (int i = 0; i < 3; ++i) speed[i] = static_cast<int32_t>(std::trunc((ns[i] - ps[i]) / T * t + ps[i]));
    const XYZ a = p.GetVector(), b = n.GetVector();
    const double f = t / T;
    s.SetSmoothed(XYZ((b.X - a.X) * f + a.X, (b.Y - a.Y) * f + a.Y, (b.Z - a.Z) * f + a.Z), speed, n.GetRms());
}

}  // namespace

RecordTrack::~RecordTrack() { DeleteAll(); }

void RecordTrack::Add(CRecord* record) { m_records.push_back(record); }

void RecordTrack::InsertAt(int position, CRecord* record) {
    // A position equal to the size is valid and appends. The check throws before the record is
    // stored, so the caller still owns it then.
    if (position < 0 || position > static_cast<int>(m_records.size()))
        throw std::out_of_range("track position " + std::to_string(position));
    m_records.insert(m_records.begin() + position, record);
}

int RecordTrack::GetCount(int selector) const {
    return static_cast<int>(selector ? m_records.size() : m_displayIndex.size());
}

CRecord* RecordTrack::GetRecord(int selector, int index) const {
    if (!selector) {
        if (index < 0 || index >= static_cast<int>(m_displayIndex.size())) return nullptr;
        index = m_displayIndex[static_cast<size_t>(index)];
    }
    // This also covers positions from the display index, which can point past the end once records
    // have been removed.
    if (index < 0 || index >= static_cast<int>(m_records.size())) return nullptr;
    return m_records[static_cast<size_t>(index)];
}

int RecordTrack::IndexOf(const CRecord* record) const {
    const auto it = std::find(m_records.begin(), m_records.end(), record);
    return it == m_records.end() ? -1 : static_cast<int>(it - m_records.begin());
}

void RecordTrack::RemoveAt(int selector, int index) {
    if (!selector) {
        if (index < 0 || index >= static_cast<int>(m_displayIndex.size()))
            throw std::out_of_range("display index " + std::to_string(index));
        // The display entry goes first, and index then becomes the position in m_records, so the
        // deletion below serves both selectors.
        const int position = m_displayIndex[static_cast<size_t>(index)];
        m_displayIndex.erase(m_displayIndex.begin() + index);
        index = position;
    }
    if (index < 0 || index >= static_cast<int>(m_records.size()))
        throw std::out_of_range("track position " + std::to_string(index));
    delete m_records[static_cast<size_t>(index)];
    m_records.erase(m_records.begin() + index);
}

void RecordTrack::RemoveSeveral(int selector, const std::vector<int>& indexes) {
    // Going backwards keeps the remaining indexes valid as long as the list is ascending: for 2
    // and 5, record 5 goes first and record 2 has not moved.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) RemoveAt(selector, *it);
}

void RecordTrack::DeleteAll() {
    for (CRecord* r : m_records) delete r;
    m_records.clear();
    m_displayIndex.clear();
    m_displayIndex.shrink_to_fit();
}

// Both lists are empty after DeleteAll, so the swaps leave the other track empty and no record
// with two owners. The other track must not be this one.
void RecordTrack::TakeRecords(RecordTrack& other, CMyObject* parent) {
    DeleteAll();
    m_records.swap(other.m_records);
    m_displayIndex.swap(other.m_displayIndex);
    for (CRecord* r : m_records) r->SetParent(parent);
}

int RecordTrack::BuildDisplayIndex(const RouteDisplay* settings, double rmsLimit) {
    m_displayIndex.clear();
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->IsShownBy(settings, rmsLimit) == 1) m_displayIndex.push_back(static_cast<int>(i));
    return static_cast<int>(m_displayIndex.size());
}

void RecordTrack::ApplyFilter(int filterType, double value) {
    switch (filterType) {
    case kFilterNone:
        for (CRecord* r : m_records) r->SetHidden(0);
        break;
    case kFilterMarkedOnly:
        for (CRecord* r : m_records)
            if (!IsNamed(r)) r->SetHidden(1);
        break;
    case kFilterTime: {
        // The interval is cut to whole seconds and measured from the last record kept, not from
        // the neighbour. With value 5 and a reference of 100 s, 103 s is hidden, 105 s is shown
        // and becomes the reference, and 107 s is hidden.
        const int interval = static_cast<int>(value);
        double last = 0.0;
        for (CRecord* r : m_records) {
            const double t = r->GetTime();
            if (last == 0.0) {
                last = t;
            } else if (t - last >= interval || IsNamed(r)) {
                r->SetHidden(0);
                last = t;
            } else {
                r->SetHidden(1);
            }
        }
        break;
    }
    case kFilterDistance: {
        // Distance is also measured from the last record kept, so slow movement adds up until it
        // reaches the value and a record is shown.
        XYZ prev;
        for (CRecord* r : m_records) {
            const XYZ x = r->GetVector();
            if (prev.AllEqual(0.0)) {
                prev = x;
            } else if (value <= (prev - x).Length() || IsNamed(r)) {
                r->SetHidden(0);
                prev = x;
            } else {
                r->SetHidden(1);
            }
        }
        break;
    }
    case kFilterRecords: {
        // An interval below 1 thins nothing rather than divide by it.
        const int n = std::max(static_cast<int>(value), 1);
        // With n = 3, records 0, 3 and 6 stay visible, and named ones in between as well.
        for (size_t i = 0; i < m_records.size(); ++i)
            m_records[i]->SetHidden(static_cast<int>(i) % n != 0 && !IsNamed(m_records[i]) ? 1 : 0);
        break;
    }
    default:
        break;
    }
}

void RecordTrack::SmoothSingleEpochs(BLH base) {
    const int count = static_cast<int>(m_records.size());
    // Epochs are changed in place from front to back. In a run of several single epochs the first
    // can follow the carrier epoch before it and the last the one after it; those between have no
    // carrier neighbour and keep their vector and type.
    for (int i = 0; i < count; ++i) {
        CRecord& s = *m_records[static_cast<size_t>(i)];
        if (s.GetSolutionType() != kSolutionSingle) continue;
        const CRecord* p = i > 0 ? m_records[static_cast<size_t>(i - 1)] : nullptr;
        const CRecord* n = i + 1 < count ? m_records[static_cast<size_t>(i + 1)] : nullptr;
        if (p && n) {
            if (IsCarrier(p) && IsCarrier(n)) Interpolate(s, *p, *n);
            else if (IsCarrier(p)) Extrapolate(s, *p, p->TimeTo(s));
            else if (IsCarrier(n)) Extrapolate(s, *n, -s.TimeTo(*n));
        } else if (n && IsCarrier(n)) {
            // The negated time runs the motion backwards: with s at 100 s and n at 102 s, dt is
            // -2.
            Extrapolate(s, *n, -s.TimeTo(*n));
        } else if (p && IsCarrier(p)) {
            Extrapolate(s, *p, p->TimeTo(s));
        }
        // The geodetic position is derived from the vector, so it has to follow once the vector
        // may have changed.
        s.RecomputePosition(base);
    }
}

int RecordTrack::RecomputePositions(BLH base) {
    for (CRecord* r : m_records) r->RecomputePosition(base);
    return static_cast<int>(m_records.size());
}

void RecordTrack::CountByType(int& total, int& floats, int& fixes, int& wideLane, int& extraWideLane,
                              int& other) const {
    total = static_cast<int>(m_records.size());
    floats = fixes = wideLane = extraWideLane = other = 0;
    for (const CRecord* r : m_records) {
        switch (r->GetSolutionType()) {
        case kSolutionFloat: ++floats; break;
        case kSolutionFix: ++fixes; break;
        case kSolutionWideFix: ++wideLane; break;
        case kSolutionExtraWide: ++extraWideLane; break;
        // Single, differential and smoothed epochs land here, so the five counts add up to the
        // total.
        default: ++other; break;
        }
    }
}

void RecordTrack::GetExtent(double& minLat, double& maxLat, double& minLon, double& maxLon) const {
    // Angles in radians stay within pi, so the first visible record replaces these starting
    // values.
    minLat = minLon = 4.0;
    maxLat = maxLon = -4.0;
    for (const CRecord* r : m_records) {
        if (r->IsHidden()) continue;
        const BLH p = r->GetPositionRecord();
        minLat = std::min(minLat, p.B);
        maxLat = std::max(maxLat, p.B);
        minLon = std::min(minLon, p.L);
        maxLon = std::max(maxLon, p.L);
    }
}

bool RecordTrack::UpdateScreenPos(MapTransform transform, int point[2]) {
    for (CRecord* r : m_records) r->UpdateScreenPos(transform);
    if (m_records.empty()) return false;
    m_records.front()->GetScreenPoint(point[0], point[1]);
    return true;
}

void RecordTrack::Serialize(platform::Archive& ar, CMyObject* parent, const std::vector<CRecord*>& shared) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_records.size());
        for (CRecord* r : m_records) ar.WriteObject(r);
        return;
    }
    const uint32_t n = ar.ReadCount(kMinRecordBytes);
    std::vector<std::unique_ptr<CRecord>> loaded;
    std::vector<CRecord*> order;
    loaded.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Taken before the read, so that an error names the byte where the object starts.
        const size_t at = ar.Position();
        std::unique_ptr<CRecord> created;
        CRecord* r = ar.ReadObjectOrReference(created);
        if (!r) continue;
        // Only epochs that another list of the same owner read first may
        // come back as references, and each only once: anything else would
        // leave one record with two owners.
        if (!created && (std::find(shared.begin(), shared.end(), r) == shared.end() ||
                         std::find(order.begin(), order.end(), r) != order.end()))
            throw platform::ArchiveError(platform::ArchiveError::Cause::BadIndex,
                                         "epoch solution at byte " + std::to_string(at) +
                                             " refers to a record the track cannot own");
        // Set for referenced records too, since they were read under another list.
        r->SetParent(parent);
        order.push_back(r);
        // Only records created here are held for clean-up; if a later read throws, they are freed
        // while the shared ones stay with their list.
        if (created) loaded.push_back(std::move(created));
    }
    // Nothing has touched the old records until now, so a failed load leaves the track's list as
    // it was.
    DeleteAll();
    // The raw pointers in order take over ownership; without the release, the records would be
    // deleted when loaded goes out of scope.
    for (auto& r : loaded) r.release();
    m_records = std::move(order);
}
