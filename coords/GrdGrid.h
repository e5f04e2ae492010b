// A geoid grid of a ".GRD" file held in memory: a regular latitude/longitude
// grid of undulations (geoid height above the ellipsoid, metres) read whole
// and interpolated bilinearly.
//
// File layout (little-endian): name at 16 (32 bytes); latitude min/max,
// longitude min/max, latitude step, longitude step at 48-95 (doubles,
// degrees); rows at 96 and columns at 100 (int32); flag bytes at 140-143
// (141: 2 = int16 centimetres, else float32 metres; 142/143 = 2, 1: rows run
// from the north, else from the south); values from 146, row after row,
// each row from the minimum longitude eastwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GrdGrid {
public:
    // Read results.
    static constexpr int kLoaded = 0;
    static constexpr int kCannotOpen = 1;
    static constexpr int kBadGrid = 2;              // header refused or values missing

    // Interpolation flags.
    static constexpr int kNoValues = 4;
    static constexpr int kLatitudeOutside = 8;
    static constexpr int kLongitudeOutside = 16;

    // Replaces the held grid with the file's. The header is checked against
    // the file size before any value is read: fewer than 2 rows or columns,
    // a step that is not a positive number, bounds that are not finite and
    // increasing, or more values than the file holds give kBadGrid; the
    // header fields then stay as read and no values are held.
    int Read(const std::string& path);
    void Clear();
    // Why the last Read failed, empty after a successful one.
    const std::string& LastError() const { return m_error; }

    // Bilinear undulation at (latitude, longitude) in radians. A longitude
    // is taken into the grid's own range (a grid stored 0-360° or crossing
    // 0° serves every point it covers). Returns 0 or the flags above, with
    // value 0 whenever a flag is set; outside is set when the cell reaches
    // beyond the stated bounds (value still computed).
    int Interpolate(double latitude, double longitude, double& value, bool& outside) const;
    // result = height − undulation, or the height itself when the point is
    // not served; the flags are kept as the status.
    int SubtractUndulation(double latitude, double longitude, double height, double& result);
    // result = height + undulation; left unwritten when the cell is outside.
    int AddUndulation(double latitude, double longitude, double height, double& result);

    const char* Name() const { return m_name; }
    double LatitudeMin() const { return m_latMin; }
    double LatitudeMax() const { return m_latMax; }
    double LongitudeMin() const { return m_lonMin; }
    double LongitudeMax() const { return m_lonMax; }
    int32_t Rows() const { return m_rows; }
    int32_t Columns() const { return m_columns; }
    bool HasValues() const { return !m_values.empty(); }
    int32_t Status() const { return m_status; }

private:
    int Refuse(const std::string& why);
    bool RowsFromNorth() const { return m_flags[2] == 2 && m_flags[3] == 1; }
    double ValueAt(int64_t column, int64_t row) const;

    char m_name[33] = {};
    double m_latMin = 0.0, m_latMax = 0.0, m_lonMin = 0.0, m_lonMax = 0.0;  // degrees
    double m_latStep = 0.0, m_lonStep = 0.0;                                // degrees
    int32_t m_rows = 0, m_columns = 0;
    std::vector<float> m_values;                    // metres, row after row
    uint8_t m_flags[4] = {};                        // file bytes 140-143
    int32_t m_status = 0;
    std::string m_error;
};
