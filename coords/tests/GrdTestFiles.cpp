#include "GrdTestFiles.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace coordstest {

namespace {

template <class T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
    using U = std::conditional_t<sizeof(T) == 2, uint16_t,
                                 std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    const U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

std::vector<uint8_t> GrdBytes(const GrdHeader& h, const std::vector<double>& values) {
    const size_t valueSize = h.int16Centimetres ? 2 : 4;
    std::vector<uint8_t> out(146 + values.size() * valueSize, 0);
    std::memcpy(&out[16], "EGM96 test grid", 15);
    const double d[6] = {h.latMin, h.latMax, h.lonMin, h.lonMax, h.latStep, h.lonStep};
    for (int i = 0; i < 6; ++i) Put(out, 48 + 8 * i, d[i]);
    Put(out, 96, h.rows);
    Put(out, 100, h.columns);
    out[141] = h.int16Centimetres ? 2 : 4;
    out[142] = h.rowsFromNorth ? 2 : 1;
    out[143] = h.rowsFromNorth ? 1 : 2;
    for (size_t i = 0; i < values.size(); ++i) {
        if (h.int16Centimetres)
            Put(out, 146 + 2 * i, static_cast<int16_t>(std::lround(values[i] * 100)));
        else
            Put(out, 146 + 4 * i, static_cast<float>(values[i]));
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir() {
    std::random_device rd;
    m_dir = std::filesystem::temp_directory_path() /
            ("vestrel-coords-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

}  // namespace coordstest
