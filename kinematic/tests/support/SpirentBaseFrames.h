// The main program's base message (918) of a Spirent simulation epoch: the
// base position and the GPS codes and carriers of the base receiver.
#pragma once

#include "../IntakeFrames.h"
#include "KinraTypes.h"
#include "SpirentSim.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace ktest {

class BaseEncoder {
public:
    explicit BaseEncoder(const kinra::Vec3& base) : m_base(base) {}

    // Carriers in 1/256 cycle with the receiver's sign convention, offset per
    // satellite so that they fit the unsigned field (as the rover encoder).
    std::vector<uint8_t> Frame(const ktest::ObsEpoch& e, uint16_t week)
    {
        intake_test::Body b;
        b.U8(0x01).U8(0).I16(0).I32(0).I16(0).U8(0).U8(0);
        b.F64(m_base.x).F64(m_base.y).F64(m_base.z);
        b.U8(static_cast<uint32_t>(e.sats.size())).U8(0x03).U8(0).U8(0);
        for (const ktest::GpsObs& o : e.sats) {
            b.U8(static_cast<uint32_t>(o.prn)).U8(0).U16(0);
            for (int f = 0; f < 2; ++f) {
                auto& origin = m_origin[o.prn][f];
                // A whole-cycle origin, as a receiver's counter has: a
                // fractional one would shift every ambiguity off the integers.
                if (origin == 0.0)
                    origin = std::floor(o.phase[f]) + 8.0e6;
                const double raw = std::round((origin - o.phase[f]) * 256.0);
                const bool valid = o.phase[f] != 0.0 && o.code[f] != 0.0;
                b.U8(valid ? 1 : 0).U8(static_cast<uint32_t>(o.snr[f])).U8(0).U8(0);
                b.F64(valid ? o.code[f] : 0.0).U32(valid ? static_cast<uint32_t>(raw) : 0);
            }
        }
        intake_test::FrameOptions opt;
        opt.week = week;
        opt.msOfWeek = static_cast<uint32_t>(std::lround(e.tow * 1000.0));
        opt.formatWord = 1;
        return intake_test::Frame(918, b.bytes, opt);
    }

private:
    kinra::Vec3 m_base;
    std::map<int, std::array<double, 2>> m_origin;
};

}  // namespace ktest
