// The epoch solution's record in the project file and its items in the
// properties pane. Newer schemas added items at the front: schema 3 lacks
// the week, schema 2 also the speeds, schema 1 also the reserved triple.
#include <algorithm>
#include <cstdio>

#include "model/Record.h"
#include "model/ArchiveFields.h"
#include "platform/Archive.h"
#include "platform/ui/PropertyGrid.h"

namespace {

using modelarchive::Reserved;
using modelarchive::Value;

// A stored count as far as the 40 slots reach; nothing past them is read.
int32_t Clamped(int32_t count) { return std::clamp<int32_t>(count, 0, kMaxEpochSatellites); }

// snprintf cuts an overlong number at 63 characters and still terminates it, so the fixed buffer
// holds whatever value comes in.
std::string Text(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

platform::GridProperty ReadOnly(const std::string& name, const std::string& value,
                                const std::string& description) {
    platform::GridProperty p;
    p.name = name;
    p.value = value;
    p.description = description;
    p.editable = false;
    return p;
}

}  // namespace

// Entries are stored satellite by satellite, not array by array, and one loop serves both
// directions so that the order can't differ. A load clamps the count straight after reading it,
// before it bounds the loop: a count of 50 is followed by 40 entries in the file, and the load
// reads 50, keeps 40 and reads those 40.
void CRecord::SerializeEntries(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << m_entryCount;
    } else {
        ar >> m_entryCount;
        m_entryCount = static_cast<int16_t>(Clamped(m_entryCount));
    }
    const int entries = Clamped(m_entryCount);
    for (int i = 0; i < entries; ++i) {
        Value(ar, m_satIds[i]);
        Value(ar, m_elevation[i]);
        Value(ar, m_azimuth[i]);
        Value(ar, m_signal[0][i]);
        Value(ar, m_signal[1][i]);
        Value(ar, m_signal[2][i]);
    }
    for (int list = 0; list < 3; ++list) {
        Value(ar, m_usedCounts[list]);
        // The count must be limited before the loop below uses it as its bound, and the limited
        // value is what GetUsedCount later reports.
        if (ar.IsLoading()) m_usedCounts[list] = Clamped(m_usedCounts[list]);
        for (int i = 0; i < Clamped(m_usedCounts[list]); ++i) Value(ar, m_usedLists[list][i]);
    }
}

// The sequence of calls is the file layout for both directions, so a new item needs a new schema
// number and a condition on it. Storing takes the class's current schema, loading the one found
// with the object.
void CRecord::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    // An unknown schema gives no layout to read by, so nothing is read and the record is left
    // without a solution type or name.
    if (ar.IsLoading() && (schema < 1 || schema > 4)) {
        m_solutionType = kSolutionNone;
        SetName("");
        return;
    }
    // On a load from schema 3 or lower the week keeps the value it had, 0 in a freshly constructed
    // record.
    if (schema >= 4) Value(ar, m_week);
    if (schema >= 3)
        for (int32_t& v : m_speed) Value(ar, v);
    if (schema >= 2) Reserved<double>(ar, 3);
    Value(ar, m_position.B);
    Value(ar, m_position.L);
    Value(ar, m_position.H);
    SerializeEntries(ar);
    Value(ar, m_pdop);
    Reserved<double>(ar, 8);
    Value(ar, m_lineName);
    Reserved<int32_t>(ar, 2);
    Reserved<double>(ar, 3);
    Reserved<int32_t>(ar);
    Reserved<double>(ar);
    Reserved<int32_t>(ar);
    Value(ar, m_solutionType);
    Value(ar, m_hidden);
    Reserved<int32_t>(ar, 3);
    Value(ar, m_groupLabel);
    Value(ar, m_marker);
    Value(ar, m_kind);
    Reserved<int32_t>(ar);
    Value(ar, m_second);
    Value(ar, m_satelliteCount);
    Value(ar, m_rms);
    Reserved<int32_t>(ar);
    // The name passes through a local: GetName fills it for a store, and only a load hands it back
    // through SetName.
    std::string name = GetName();
    Value(ar, name);
    Value(ar, m_antennaHeight);
    Value(ar, m_vector.X);
    Value(ar, m_vector.Y);
    Value(ar, m_vector.Z);
    Value(ar, m_screenX);
    Value(ar, m_screenY);
    if (ar.IsLoading()) {
        m_solutionType = MapSolverType(m_solutionType);
        SetName(name);
    }
}

// Shows the record as two groups of read-only items; grid must not be null. Speeds are kept in
// mm/s and shown in m/s, so 1234 appears as 1.234.
int CRecord::FillPropertyGrid(platform::PropertyGrid* grid) {
    const auto add = [grid](platform::PropertyGrid::ItemId group, const std::string& name,
                            const std::string& value, const std::string& description) {
        grid->AddProperty(group, ReadOnly(name, value, description));
    };
    const platform::PropertyGrid::ItemId general = grid->AddGroup("常规");
    add(general, "GPS时间", Text("%.3f", m_second), "GPS时间");
    add(general, "标识点", m_marker, "标识点");
    add(general, "解", GetSolutionTypeName(), "解");
    add(general, "RMS", Text("%.3f", m_rms), "RMS");
    add(general, "卫星", std::to_string(m_satelliteCount), "卫星");

    const platform::PropertyGrid::ItemId speed = grid->AddGroup("Speed");
    add(speed, "X Speed", Text("%.3f", m_speed[0] / 1000.0), "Relative X Speed in WGS-84.");
    add(speed, "Y Speed", Text("%.3f", m_speed[1] / 1000.0), "Relative Y Speed in WGS-84.");
    add(speed, "Z Speed", Text("%.3f", m_speed[2] / 1000.0), "Relative Z Speed in WGS-84.");
    return 0;
}
