// The elevations a rover epoch hands the kinematic library in its message
// 919: the single-point positioning computed them at the epoch's
// approximate position, in whole degrees toward zero, so a satellite on
// the horizon (the 1.2 m pair's G07 at 0.9 degrees) or below it reads 0 or
// less. It keeps 0, and the library's elevation mask leaves it out; as a
// 45-degree satellite it was fixed and carried its path through the lower
// atmosphere into the rows. Only an epoch without an approximate position
// has elevations nobody computed, which stand in as 45 degrees.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "processing/KinematicEpochBodies.h"

namespace {

tag_StaticEpoch EpochWithElevation(int8_t elevation, bool positioned) {
    tag_StaticEpoch e{};
    e.satCount = 2;
    e.gpsWeek = 2320;
    e.secondOfWeek = 116470.0;
    if (positioned) {
        e.approxXyzM[0] = -3817681.0;
        e.approxXyzM[1] = 3562840.0;
        e.approxXyzM[2] = 3650158.0;
    }
    const uint16_t sats[2] = {7, 15};
    const int8_t elevations[2] = {elevation, 57};
    for (int i = 0; i < 2; ++i) {
        e.satIndex[i] = sats[i];
        e.elevationDeg[i] = static_cast<uint8_t>(elevations[i]);
        e.azimuthDeg[i] = 120;
        for (int k = 0; k < 2; ++k) {
            e.codeM[k][i] = 2.1e7 + 1000.0 * i;
            e.phaseCycles[k][i] = 1.1e8 + i;
            e.cn0DbHz[k][i] = 40;
            e.modelValue[k][i] = 100.0;
        }
    }
    return e;
}

TEST(RoverElevation, ASatelliteOnOrBelowTheHorizonOfAPositionedEpochStaysThere) {
    const struct {
        const char* what;
        int8_t elevation;
        bool positioned;
        int8_t sent;
    } cases[] = {
        {"on the horizon", 0, true, 0},
        {"below the horizon", -4, true, 0},
        {"just over the horizon", 1, true, 1},
        {"unknown: the epoch was not positioned", 0, false, 45},
        {"unknown, below the horizon", -4, false, 45},
        {"not positioned, yet positive", 12, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tag_StaticEpoch e = EpochWithElevation(c.elevation, c.positioned);
        tag_SinglePosition p{};
        auto body = std::make_unique<__M919MesTotal>();
        BuildM919(e, p, *body);
        ASSERT_EQ(body->count, 2);
        EXPECT_EQ(static_cast<int8_t>(body->sat[0].elevationDeg), c.sent);
        EXPECT_EQ(static_cast<int8_t>(e.elevationDeg[0]), c.sent) << "the epoch keeps what was sent";
        EXPECT_EQ(body->sat[1].elevationDeg, 57) << "a satellite in the sky keeps its elevation";
    }
}

}  // namespace
