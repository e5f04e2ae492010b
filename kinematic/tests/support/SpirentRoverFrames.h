// The main program's rover message (919) of a Spirent simulation epoch.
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

inline constexpr int kWeek = 2244;   // 2023-01-08

// The rover message: carriers in 1/256 cycle with the receiver's sign
// convention, offset per satellite so that they fit the unsigned field.
class RoverEncoder {
public:
    std::vector<uint8_t> Frame(const ktest::ObsEpoch& e, const kinra::Vec3& approx)
    {
        intake_test::Body b;
        b.U8(static_cast<uint32_t>(e.sats.size())).U8(0x03).U8(0).U8(0);
        for (uint8_t status : systemStatus)
            b.U8(status);
        b.U32(0);
        b.I32(static_cast<int32_t>(approx.x)).I32(static_cast<int32_t>(approx.y)).I32(static_cast<int32_t>(approx.z));
        b.Zeros(12 + 16);
        for (const ktest::GpsObs& o : e.sats) {
            b.U8(static_cast<uint32_t>(o.prn)).U8(45).U16(0);
            for (int f = 0; f < 2; ++f) {
                auto& origin = m_origin[o.prn][f];
                // A whole-cycle origin, as a receiver's counter has: a
                // fractional one would shift every ambiguity off the integers.
                if (origin == 0.0)
                    origin = std::floor(o.phase[f]) + 8.0e6;
                const double raw = std::round((origin - o.phase[f]) * 256.0);
                b.U8(o.phase[f] != 0.0 ? 1 : 0).U8(static_cast<uint32_t>(o.snr[f])).U8(0).U8(0);
                b.F64(o.code[f]).U32(static_cast<uint32_t>(raw));
            }
        }
        intake_test::FrameOptions opt;
        opt.week = kWeek;
        opt.msOfWeek = static_cast<uint32_t>(std::lround(e.tow * 1000.0));
        opt.formatWord = 128;
        return intake_test::Frame(919, b.bytes, opt);
    }

    // Per-system status of the epoch (GPS, BDS, GLONASS, Galileo): 1 is
    // rover data without base corrections, 0 a system without status.
    std::array<uint8_t, 4> systemStatus{1, 0, 0, 0};

private:
    std::map<int, std::array<double, 2>> m_origin;
};

}  // namespace ktest
