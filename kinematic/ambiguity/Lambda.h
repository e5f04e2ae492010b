// The integer ambiguity search of the solver and the scratch memory that it
// owns for the whole solver context: 32 blocks of 512 doubles.
#pragma once

#include <cstdint>

namespace kinra {

class CLambda {
public:
    static constexpr int kBlocks = 32;
    static constexpr int kBlockDoubles = 512;

    CLambda() { ResetPool(); }

    // Every block free, both counters 0.
    void ResetPool();
    int FreeBlockCount() const { return kBlocks - m_usedBlocks; }
    int PeakBlockCount() const { return m_peakBlocks; }

private:
    int32_t m_peakBlocks = 0;
    int32_t m_usedBlocks = 0;
    uint8_t m_usedFlag[kBlocks] = {};
    int32_t m_runLength[kBlocks] = {};
    double m_pool[kBlocks][kBlockDoubles];
};

}  // namespace kinra
