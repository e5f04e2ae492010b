// The kinematic filter's own states over a reference station's 30 s, read
// from the library's log of the run (the message copy the project keeps
// with setting kinDiffFile): the GEONET pair (3040 the base, 0759 the
// rover, standing 3.3 km apart) solved by the document's kinematic
// processing at 10, 15 and 20 degrees. After every update the log states
// each position, velocity and acceleration state with its sigma (the
// negative root of a negative variance).
//
// Two things had let these states run off. The acceleration model's noise
// over a 30 s step was no covariance: variances went below zero. And where
// the carrier step replaced the filter's predicted position (every step of
// more than 2 s), velocity and acceleration kept their own prediction and
// were never held to anything: they drifted to 5.5 km/s at 10 degrees
// (1.8 km/s at 15, 38 m/s at 20), and every epoch without a step position
// was predicted kilometres off. Now no variance is negative and every velocity state of
// the standing rover lies within five of its own sigmas of zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/VestrelConfig.h"
#include "processing/BlProcessConfig.h"

namespace kinstates {

// The kinematic states of one logged update: value and sigma of each.
struct LoggedStates {
    std::vector<double> value;
    std::vector<double> sigma;
};

// Every "Kalman Matrix" block of the log: the line after its header holds
// "value sigma;" per kinematic state.
std::vector<LoggedStates> ReadKinematicStates(const std::string& path) {
    std::vector<LoggedStates> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Kalman Matrix: (X, P)", 0) != 0 || !std::getline(in, line)) continue;
        LoggedStates s;
        std::stringstream fields(line);
        std::string pair;
        while (std::getline(fields, pair, ';')) {
            double v = 0.0, sigma = 0.0;
            if (std::sscanf(pair.c_str(), "%lf %lf", &v, &sigma) == 2) {
                s.value.push_back(v);
                s.sigma.push_back(sigma);
            }
        }
        out.push_back(s);
    }
    return out;
}

constexpr double kWithinSigmas = 5.0;

class KinematicFilterStates : public doctest::ScenarioTest, public ::testing::WithParamInterface<int> {};

TEST_P(KinematicFilterStates, AStandingRoverKeepsItsVelocityWithinItsSigmasAndNoVarianceBelowZero) {
    const int maskDeg = GetParam();
    CVestrelDoc doc;
    doctest::RecordingProgress progress;
    const CBaseline* baseline =
        ImportGeonetKinematicLine(doc, "states" + std::to_string(maskDeg) + ".vtj", progress);
    ASSERT_NE(baseline, nullptr);
    doc.GetBlProcessConfig()->elevationMaskDeg = maskDeg;
    doc.GetBlProcessConfig()->kinDiffFile = 1;

    doc.OnProcessKinematic();

    ASSERT_NE(baseline->GetConfig(), nullptr);
    const auto name = baseline->GetDiffFileName(baseline->GetConfig()->GetProjectFolder());
    ASSERT_TRUE(name);
    const std::vector<LoggedStates> updates = ReadKinematicStates(name->string() + ".txt");
    ASSERT_GT(updates.size(), 50u) << "the run's log holds the filter's updates";
    double fastest = 0.0, worstRatio = 0.0;
    for (size_t k = 0; k < updates.size(); ++k) {
        const LoggedStates& s = updates[k];
        ASSERT_EQ(s.value.size(), 9u) << "update " << k << ": the engine's accelerating model";
        for (size_t i = 0; i < s.sigma.size(); ++i)
            EXPECT_GE(s.sigma[i], 0.0) << "update " << k << ", state " << i << ": a negative variance";
        double speed = 0.0;
        for (size_t i = 3; i < 6; ++i) {
            speed += s.value[i] * s.value[i];
            const double ratio = s.sigma[i] > 0.0 ? std::fabs(s.value[i]) / s.sigma[i] : 0.0;
            worstRatio = std::max(worstRatio, ratio);
            EXPECT_LT(ratio, kWithinSigmas) << "update " << k << ": velocity state " << s.value[i] << " m/s, sigma "
                                            << s.sigma[i];
        }
        fastest = std::max(fastest, std::sqrt(speed));
    }
    std::printf("%d degrees: %zu updates, fastest %.3f m/s, worst velocity %.2f of its sigmas\n", maskDeg,
                updates.size(), fastest, worstRatio);
}

INSTANTIATE_TEST_SUITE_P(Masks, KinematicFilterStates, ::testing::Values(10, 15, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Mask" + std::to_string(info.param);
                         });

}  // namespace kinstates
