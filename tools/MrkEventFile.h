// Camera event files (".mrk") that survey drones write beside their photos:
// one tab-separated line per shutter event with its GPS time, the camera's
// offset from the antenna and the drone's own position.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One shutter event.
struct CItemMRK {
    int32_t index = 0;
    double second = 0.0;  // GPS seconds of week
    int32_t week = 0;
    float northMm = 0.0f;  // camera offset from the antenna
    float eastMm = 0.0f;
    float verticalMm = 0.0f;  // upwards, with the sign the file gives
    double latitudeDeg = 0.0;  // the drone's own solution, kept but not matched
    double longitudeDeg = 0.0;
    double heightM = 0.0;
    float deviations[3] = {};
    int32_t quality = 0;
};

// Reads one event line (its line feed removed; a carriage return may stay).
// False for a line with fewer than ten tabs: headers, blank lines, fragments.
bool ParseMrkLine(std::string_view line, CItemMRK& item);

// The events of one file by ascending index.
class MrkEventList {
public:
    // Replaces the list with the file's events; true when one was kept. A
    // file that cannot be read holds none, and neither does a name that is
    // no regular file (a pipe is never opened).
    bool Load(const std::string& path);
    // Ignored for a negative index or one already present (the first wins).
    bool AddEvent(const CItemMRK& item);
    void Clear();

    bool Lookup(int index, CItemMRK& item) const;
    bool Contains(int index) const { return m_items.count(index) != 0; }
    int GetCount() const { return static_cast<int>(m_indexes.size()); }
    // Walk in ascending index order; false at the end.
    bool GetFirst(CItemMRK& item);
    bool GetNext(CItemMRK& item);

private:
    std::vector<int> m_indexes;  // ascending
    std::map<int, CItemMRK> m_items;
    size_t m_cursor = 0;
};
