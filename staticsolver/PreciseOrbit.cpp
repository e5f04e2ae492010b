#include "PreciseOrbit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "BroadcastOrbit.h"
#include "SatelliteNumbering.h"

namespace basalt {

namespace {
constexpr double kNoClock = 999999.0;   // microseconds; above it a block has no clock
constexpr double kBlockSpacing = 900.0;
}  // namespace

int CPreciseOrbit::SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block)
{
    if (!block || !PreciseBlockFits(index, n, sats)) return 0;
    if (index == 0) {
        if (!m_blocks) {
            m_blocks.reset(new (std::nothrow) tagEpochOrbit[kPreciseBlockCapacity]);
            if (!m_blocks) return 0;
        }
        m_satCount = n;
        for (int k = 0; k < n; ++k) m_sats[k] = sats[k];
        std::memcpy(&m_blocks[0], block, sizeof *block);
        m_blockCount = 1;
        return 1;
    }
    if (!m_blocks || m_blockCount == 0) return 0;   // no set started: nothing to attach the block to
    std::memcpy(&m_blocks[index], block, sizeof *block);
    // A block sent twice must not count twice: the span is the blocks 0..count-1.
    m_blockCount = std::max(m_blockCount, index + 1);
    if (m_blockCount >= kPreciseBlocksToStart) m_on = 1;
    return 1;
}

int CPreciseOrbit::ListPosition(int index) const
{
    for (int k = 0; k < m_satCount; ++k)
        if (m_sats[k] == index) return k;
    return -1;
}

bool CPreciseOrbit::Covers(int index, double t) const
{
    if (!m_on || IsGlonassSatellite(index)) return false;
    const int p = ListPosition(index);
    if (p < 0) return false;
    // A block without this satellite's clock (zero, or the file's "no value"
    // above 999999) has no orbit for it either: it would be interpolated from zeros.
    for (int b = 0; b < m_blockCount; ++b) {
        const double c = m_blocks[b].clockUs[p];
        if (std::fabs(c) <= 1e-20 || c > kNoClock) return false;
    }
    double x = t - m_blocks[0].time;
    if (x < -kWeekSeconds / 2.0) x += kWeekSeconds;
    double last = m_blocks[m_blockCount - 1].time - m_blocks[0].time;
    if (last < 0.0) last += kWeekSeconds;   // the set runs across the week boundary
    return x >= -kBlockSpacing && x <= last + kBlockSpacing;
}

bool CPreciseOrbit::Window(double t, int& start, double& x) const
{
    if (m_blockCount < 9) return false;
    double since = t - m_blocks[0].time;
    if (since < -kWeekSeconds / 2.0) since += kWeekSeconds;
    // No wrap at one or two days: the blocks run on from block 0, and a time
    // outside the span received is held at its edge.
    const double f = std::clamp(since / kBlockSpacing, 0.0, double(m_blockCount - 1));
    const int d = int(f);
    start = (d + 4 < m_blockCount) ? std::max(d - 4, 0) : m_blockCount - 9;
    x = f - start;
    return true;
}

bool CPreciseOrbit::Position(int index, double t, Xyz& out) const
{
    const int p = ListPosition(index);
    int s = 0;
    double x = 0.0;
    if (p < 0 || !Window(t, s, x)) return false;
    double nx[9], ny[9], nz[9];
    for (int k = 0; k < 9; ++k) {
        nx[k] = m_blocks[s + k].x[p];
        ny[k] = m_blocks[s + k].y[p];
        nz[k] = m_blocks[s + k].z[p];
    }
    const double g = std::round(x);
    if (std::fabs(x - g) <= 2e-10) {
        const int k = int(g);
        out = {nx[k], ny[k], nz[k]};
    } else {
        out = {Lagrange9(nx, x), Lagrange9(ny, x), Lagrange9(nz, x)};
    }
    return true;
}

double CPreciseOrbit::Clock(int index, double t) const
{
    const int p = ListPosition(index);
    int s = 0;
    double x = 0.0;
    if (p < 0 || !Window(t, s, x)) return 0.0;
    double c[9];
    for (int k = 0; k < 9; ++k) {
        const double v = m_blocks[s + k].clockUs[p];
        c[k] = v > kNoClock ? 0.0 : v;
    }
    const double g = std::round(x);
    const double us = std::fabs(x - g) <= 2e-10 ? c[int(g)] : Lagrange9(c, x);
    return us * kSpeedOfLight * 1e-6;
}

}  // namespace basalt
