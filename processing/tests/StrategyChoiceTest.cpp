/*
 * Runs tables of cases through the static and kinematic strategy resolvers and compares each
 * answer with a named strategy constant. A requested strategy of 0 asks the resolver to choose
 * from frequency class, length and either time span or mode, while a nonzero request has to come
 * back unchanged.
 */
#include "processing/StrategyChoice.h"

#include <gtest/gtest.h>

#include "processing/BlProcessConfig.h"

namespace {

struct StaticCase {
    int32_t strategy, startClass, endClass, startSow, endSow;
    double lengthM;
    int32_t expected;
};

// Both edges are pinned: 599 s gives the ionosphere parameter even at 100 m, whereas at 600 s 4999
// m gives L1 and 5000 m the ionosphere-free solution. Class 0 at either end gives L1.
TEST(StrategyChoice, StaticBySpanAndLength) {
    for (const StaticCase& c : {
             StaticCase{0, 1, 1, 1000, 1000 + 9 * 60, 100000.0, kStrategyIonosphereParam},
             StaticCase{0, 1, 1, 1000, 1000 + 10 * 60 - 1, 100.0, kStrategyIonosphereParam},
             StaticCase{0, 1, 1, 1000, 1000 + 10 * 60, 4999.0, kStrategyL1},
             StaticCase{0, 2, 1, 1000, 1000 + 10 * 60, 5000.0, kStrategyIonosphereFree},
             StaticCase{0, 0, 2, 1000, 1000 + 3600, 50000.0, kStrategyL1},
             StaticCase{0, 2, 0, 1000, 1000 + 3600, 50000.0, kStrategyL1},
             // A span across the week's end: 604500 to 300 is 10 minutes.
             StaticCase{0, 1, 1, 604500, 300, 100000.0, kStrategyIonosphereFree},
             StaticCase{0, 1, 1, 604500, 200, 100000.0, kStrategyIonosphereParam},
             StaticCase{kStrategyB1iB3i, 0, 0, 0, 0, 0.0, kStrategyB1iB3i},
         }) {
        EXPECT_EQ(ResolveStaticStrategy(c.strategy, c.startClass, c.endClass, c.startSow, c.endSow, c.lengthM),
                  c.expected)
            << c.startSow << "-" << c.endSow << " " << c.lengthM;
    }
}

struct KinematicCase {
    int32_t strategy, startClass;
    double lengthM;
    int32_t mode, expected;
};

TEST(StrategyChoice, KinematicByLengthAndMode) {
    for (const KinematicCase& c : {
             // The 10 km limit belongs to the longer range: 9999.9 m is still fast static, 10000.0
             // m is not.
             KinematicCase{0, 1, 9999.9, 1, kStrategyFastStatic},
             KinematicCase{0, 1, 10000.0, 1, kStrategyIonosphereFree},
             KinematicCase{0, 2, 25000.0, 1, kStrategyTripleFrequency},
             KinematicCase{0, 2, 25000.0, 2, kStrategyMelbourneWuebbena},
             KinematicCase{0, 0, 50000.0, 1, kStrategyL1},
             KinematicCase{kStrategyL2, 2, 50000.0, 1, kStrategyL2},
         }) {
        EXPECT_EQ(ResolveKinematicStrategy(c.strategy, c.startClass, c.lengthM, c.mode), c.expected)
            << c.lengthM << " mode " << c.mode;
    }
}

}  // namespace
