// The precise-orbit store: up to 288 blocks (900 s apart) of satellite
// positions and clocks, indexed by the position of each satellite in the
// list sent with block 0, read by 9-point Lagrange interpolation.
#pragma once

#include <cstdint>
#include <memory>

#include "Basaltdll.h"
#include "Geodesy.h"
#include "PreciseBlockCheck.h"

namespace basalt {

inline constexpr int kPreciseBlocksToStart = 96;   // one day of blocks switches the store on

class CPreciseOrbit {
public:
    /// Stores block `index` (0 starts a new set with its satellite list).
    /// 1 when stored; 0 for a block or list the store cannot hold.
    int SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block);

    bool On() const { return m_on != 0; }
    int BlockCount() const { return m_blockCount; }
    int SatCount() const { return m_satCount; }
    int SatAt(int position) const { return m_sats[position]; }

    /// Position of `index` in the satellite list, -1 when not listed.
    int ListPosition(int index) const;
    /// Listed, not GLONASS, a clock in every block and t within the span +-900 s.
    bool Covers(int index, double t) const;
    /// Interpolated position at t (after the caller's system time offset); false when not listed.
    bool Position(int index, double t, Xyz& out) const;
    /// Interpolated clock in metres; 0 when not listed.
    double Clock(int index, double t) const;

private:
    // First block of the 9-node window and the abscissa within it, with t
    // clamped to the span received.
    bool Window(double t, int& start, double& x) const;

    std::unique_ptr<tagEpochOrbit[]> m_blocks;   // kPreciseBlockCapacity blocks, made with block 0
    int32_t m_on = 0;                            // never returns to 0
    int32_t m_satCount = 0;
    int32_t m_blockCount = 0;
    int32_t m_sats[kPreciseSatCapacity] = {};
};

}  // namespace basalt
