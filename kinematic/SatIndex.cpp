#include "SatIndex.h"

#include "KinraTypes.h"

#include <array>
#include <cstddef>

namespace kinra {
namespace {

using SystemTable = std::array<uint16_t, kSatTableSize>;

constexpr SystemTable BuiltInTable()
{
    SystemTable table{};
    for (int i = 0; i < kSatTableSize; ++i) {
        uint16_t code = kNoSystem;
        if (i >= 1 && i <= 37)
            code = 0;
        else if (i >= 38 && i <= 61)
            code = 4;
        else if (i >= 71 && i <= 106)
            code = 3;
        else if (i >= 131 && i <= 140)
            code = 0;  // QZSS is handled as GPS
        else if (i >= 141 && i <= 158)
            code = 1;
        else if (i >= 159 && i <= 203)
            code = 2;
        table[static_cast<std::size_t>(i)] = code;
    }
    return table;
}

SystemTable& Table()
{
    static SystemTable table = BuiltInTable();
    return table;
}

}  // namespace

int16_t SatSystemOf(int index)
{
    if (!IsSatIndex(index))
        return static_cast<int16_t>(kNoSystem);
    return static_cast<int16_t>(Table()[static_cast<std::size_t>(index)]);
}

void SetSatSystem(int index, uint16_t code)
{
    if (IsSatIndex(index))
        Table()[static_cast<std::size_t>(index)] = code;
}

uint8_t SatSystemByte(int index)
{
    if (!IsSatIndex(index))
        return 255;
    return static_cast<uint8_t>(Table()[static_cast<std::size_t>(index)] & 0xFF);
}

void ResetSatSystemTable()
{
    Table() = BuiltInTable();
}

}  // namespace kinra
