// Base records for the base check's tests, and the carrier test of the
// rover epoch after such a base epoch, which must leave the held integers
// alone.
#pragma once

#include "Kinradll.h"
#include "engine/RtkSatState.h"
#include "KinraTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace ktest {

inline const kinra::Vec3 kBaseCheckStation{-3749943.5172, 3683398.2394, 3600629.5295};
inline constexpr double kBaseCheckC = 299792458.0;
inline constexpr int kBaseCheckF1 = 1575420000;
inline constexpr int kBaseCheckF2 = 1227600000;

// One GPS satellite of a base record: its carriers (1/256 cycle) on L1 and
// L2 and its code on both.
struct BaseSat {
    int sat;
    double carrier[2];
    double code;
};

// A base record of the station at t.
inline tag_RtkEpoch_V3 BaseCheckRecord(double t, const std::vector<BaseSat>& sats)
{
    tag_RtkEpoch_V3 r{};
    r.msgId = 918;
    r.timeOfWeekS = t;
    r.timeMs = static_cast<int32_t>(std::lround(t * 1000.0));
    r.basePosM[0] = kBaseCheckStation.x;
    r.basePosM[1] = kBaseCheckStation.y;
    r.basePosM[2] = kBaseCheckStation.z;
    for (const BaseSat& b : sats) {
        const int i = r.satCount++;
        r.satId[i] = static_cast<uint8_t>(b.sat);
        for (int f = 0; f < 2; ++f) {
            r.sigFlags[f][i] = 1;
            r.code[f][i] = b.code;
            r.carrier[f][i] = b.carrier[f];
        }
    }
    return r;
}

// The next rover epoch's carrier test with the step position 12 cm off
// along the satellite's double difference (as between fixes): its held
// integers stay valid.
inline void ExpectHeldIntegersStayAtAStepPositionOff(kinra::RtkSatState& s)
{
    const double range = 3440.0;
    const double l1 = s.ambL1 + range * kBaseCheckF1 / kBaseCheckC;
    const double l2 = (s.ambL1 - s.ambWL) + range * kBaseCheckF2 / kBaseCheckC;
    s.CheckCarrierSlip(l1, l2, 0.0, kBaseCheckF1, kBaseCheckF2, 0, range + 0.12, 0.0);
    EXPECT_EQ(s.l1AmbValid, 1);
    EXPECT_EQ(s.wlAmbValid, 1);
}

}  // namespace ktest
