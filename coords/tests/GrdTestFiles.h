// Writes ".GRD" geoid grid files for the tests, byte by byte in the file's
// little-endian layout, and gives each test a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace coordstest {

struct GrdHeader {
    double latMin, latMax, lonMin, lonMax, latStep, lonStep;  // degrees
    int32_t rows, columns;
    bool int16Centimetres;                          // else float32 metres
    bool rowsFromNorth;                             // else from the south
};

// The header bytes (146) followed by the values in file order, metres
// (rounded to centimetres for the int16 encoding).
std::vector<uint8_t> GrdBytes(const GrdHeader& h, const std::vector<double>& values);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A fresh folder below the system's temporary folder, removed on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

private:
    std::filesystem::path m_dir;
};

}  // namespace coordstest
