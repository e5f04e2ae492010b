// The antenna models of an IGS ANTEX file (version 1.3/1.4 record labels):
// type and radome, GPS L1 (G01) and L2 (G02) north/east/up offsets and the
// non-azimuth-dependent patterns. Other frequencies and the azimuth grid are
// not read.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "document/Antenna.h"

class AntexReader {
public:
    // Parses the whole file; a file that cannot be read gives no models.
    explicit AntexReader(const std::filesystem::path& path);
    // Parses text already in memory.
    static std::vector<CAntenna> Parse(std::string_view text);

    bool GetFirst(CAntenna& out);
    bool GetNext(CAntenna& out);
    const std::vector<CAntenna>& Models() const { return m_models; }

private:
    std::vector<CAntenna> m_models;
    size_t m_cursor = 0;
};
