// The residual screening after a fixed Kalman update: a satellite whose
// fixed L1 (above 1 cycle) or wide-lane (above 0.8 cycle) residual has grown
// too large is removed with a "ResK" line in the engine log, and none of its
// residuals enter the rms.
#include "FixCheckScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFixType = 4;

struct ResidualCase {
    int index;
    double l1;     // fixed L1 residual, cycles
    double wide;   // fixed wide-lane residual, cycles
    bool removed;
    const char* line;
};

// Residuals are set up through the carriers: against a reference with zero
// carriers, L1 = N1 + l1 and L2 = L1 - (N1 - N2) - wide.
void SetResiduals(ktest::FixCheckScene& scene, const std::vector<ResidualCase>& cases)
{
    kinra::RtkSatState& ref = *scene.engine.FindSatState(1);
    for (int f = 0; f < 3; ++f)
        ref.carrier[f] = 0.0;
    for (const ResidualCase& c : cases) {
        kinra::RtkSatState& s = *scene.engine.FindSatState(c.index);
        s.prevState = nullptr;   // no range change between the epochs
        s.l1AmbValid = s.wlAmbValid = 1;
        s.ambL1 = 40.0 + c.index;
        s.ambWL = 3.0;
        s.carrier[0] = s.ambL1 + c.l1;
        s.carrier[1] = s.carrier[0] - s.ambWL - c.wide;
        s.obsFlags[0] = s.obsFlags[1] = 1;
        s.signal = 40;
    }
}

TEST(ResidualOutlierLog, RemovedSatellitesAreLoggedAndLeaveTheRms)
{
    const std::vector<ResidualCase> cases = {
        {2, 0.05, 0.04, false, nullptr},
        {3, 1.2, 0.1, true, "ResK,  #003 is removed, L1:  1.20, L2:  0.10\n"},
        {4, 0.2, -0.9, true, "ResK,  #004 is removed, L1:  0.20, L2: -0.90\n"},
        // Thousandths are truncated: 1000 and 800 are still kept.
        {5, -1.0009, 0.8009, false, nullptr},
        {6, 1.5, -0.85, true, "ResK,  #006 is removed, L1:  1.50, L2: -0.85\n"},
        {7, 0.02, -0.03, false, nullptr},
        {8, -0.04, 0.01, false, nullptr},
    };
    ktest::FixCheckScene scene;
    scene.AddGpsSky(8);
    SetResiduals(scene, cases);
    scene.ClearLog();
    double rms = 0.0;
    scene.engine.RemoveResidualOutliers(0, kFixType, 0, ktest::FixCheckScene::kT, kinra::Vec3{}, &rms);

    const std::string log = scene.Log();
    std::string expectedLines;
    double sum = 0.0;
    int counted = 0;
    for (const ResidualCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "satellite " << c.index);
        const kinra::RtkSatState& s = *scene.engine.FindSatState(c.index);
        if (c.removed) {
            expectedLines += c.line;
            EXPECT_EQ(s.signal, 0);
            EXPECT_EQ(s.obsFlags[0], 0);
            EXPECT_EQ(s.obsFlags[1], 0);
            EXPECT_EQ(s.l1Removed != 0, std::fabs(c.l1) > 1.001);
            EXPECT_EQ(s.wlRemoved != 0, std::fabs(c.wide) > 0.801);
        } else {
            EXPECT_EQ(s.signal, 40);
            sum += c.l1 * c.l1 + c.wide * c.wide;
            counted += 2;
        }
    }
    // Exactly the removal lines, in the order of the satellites.
    std::string resk;
    for (size_t p = log.find("ResK"); p != std::string::npos; p = log.find("ResK", p + 1))
        resk += log.substr(p, log.find('\n', p) - p + 1);
    EXPECT_EQ(resk, expectedLines) << log;
    EXPECT_NEAR(rms, std::sqrt(sum / counted), 1e-9);
}

// The lines go into the caller's log buffer and never past its end.
TEST(ResidualOutlierLog, LinesStayInsideASmallLogBuffer)
{
    std::vector<ResidualCase> cases;
    for (int index = 2; index <= 8; ++index)
        cases.push_back({index, 2.0, 0.9, true, nullptr});
    ktest::FixCheckScene scene;
    scene.AddGpsSky(8);
    SetResiduals(scene, cases);
    constexpr int kCapacity = 1100;
    constexpr char kGuard = '#';
    std::vector<char> buffer(kCapacity + 64, kGuard);
    scene.engine.LogSink().Open(buffer.data(), kCapacity);
    double rms = 0.0;
    scene.engine.RemoveResidualOutliers(0, kFixType, 0, ktest::FixCheckScene::kT, kinra::Vec3{}, &rms);
    scene.engine.LogSink().Close();
    EXPECT_NE(std::memchr(buffer.data(), '\0', kCapacity), nullptr);
    for (int i = kCapacity; i < static_cast<int>(buffer.size()); ++i)
        ASSERT_EQ(buffer[i], kGuard) << i;
    EXPECT_NE(std::string(buffer.data()).find("ResK,  #002 is removed"), std::string::npos);
    EXPECT_DOUBLE_EQ(rms, 0.99);
}

}  // namespace
