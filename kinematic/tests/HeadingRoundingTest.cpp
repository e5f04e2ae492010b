// The heading engine's single-satellite rounding checks on real GPS
// geometry: carriers that carry a line offset between the antennas are
// rounded against ranges predicted at an a-priori position a few
// centimetres off; the checks must recover the integers put into the
// carriers and the known separation, and refuse bad carriers.
#include "HeadingBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ktest::Bench;
using ktest::TestHeading;

constexpr double kLengthM = 2.0;
constexpr double kL1LineM = 0.37;     // line offset of the first frequency
constexpr double kWideLineM = 0.21;   // and of the wide lane

struct Rounding {
    explicit Rounding(int epoch) : geo(ktest::ArlmOrbits()[epoch], ktest::kArlm, kLengthM, 75.0, 4.0)
    {
        bench = std::make_unique<Bench>(geo, kLengthM);
        TestHeading& e = *bench->engine;
        const double c = ktest::kHeadingC;
        const double lw = c / (ktest::kHeadingF1 - ktest::kHeadingF2);
        // The a-priori position misses the second antenna by a few cm.
        const double* b = geo.Vector();
        const double apriori[3] = {b[0] + 0.021, b[1] - 0.013, b[2] + 0.017};
        base = kinra::Vec3{ktest::kArlm[0], ktest::kArlm[1], ktest::kArlm[2]};
        rover = kinra::Vec3{base.x + apriori[0], base.y + apriori[1], base.z + apriori[2]};
        for (const ktest::HeadingSat& h : geo.Sats()) {
            kinra::RtkSatState* st = e.FindSatState(h.sat);
            const double predicted =
                h.partial[0] * apriori[0] + h.partial[1] * apriori[1] + h.partial[2] * apriori[2];
            st->timed.modelRange = predicted;
            // carrier = (range - offset) / lambda + N on both the first
            // frequency and the wide lane.
            st->carrier[0] -= kL1LineM * ktest::kHeadingF1 / c;
            st->carrier[1] = st->carrier[0] - (h.sdL1 - h.sdL2) + kWideLineM / lw;
            list.push_back(static_cast<uint8_t>(h.sat));
            ranges.push_back(predicted);
            n1.push_back(h.n1);
            nw.push_back(h.n1 - h.n2);
        }
        const double seeded[5] = {kL1LineM, 0.0, 0.0, 0.0, 0.0};
        const double averaged[5] = {kWideLineM, 0.0, 0.0, 0.0, 0.0};
        e.SeedOffsets(seeded);
        e.AverageOffsets(averaged);
    }
    TestHeading& Engine() { return *bench->engine; }
    int Count() const { return static_cast<int>(list.size()); }

    ktest::HeadingGeometry geo;
    std::unique_ptr<Bench> bench;
    kinra::Vec3 base, rover;
    std::vector<uint8_t> list;
    std::vector<double> ranges;
    std::vector<int> n1, nw;
};

int InjectedOf(const Rounding& r, const std::vector<int>& ints, int sat)
{
    for (size_t i = 0; i < r.list.size(); ++i)
        if (r.geo.Sats()[i].sat == sat)
            return ints[i];
    return 0;
}

TEST(HeadingRounding, FirstFrequencyRecoversTheIntegersAndLength)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    Rounding r(0);
    ASSERT_GE(r.Count(), 7);
    TestHeading& e = r.Engine();
    int count = r.Count();
    double rms = 0.0;
    ASSERT_EQ(e.RunV1Check(r.base, r.rover, &count, r.list.data(), r.ranges.data(), &rms), 3) << r.bench->Text();
    EXPECT_EQ(count, r.Count());
    EXPECT_EQ(e.GetL1CheckCount(), r.Count());
    EXPECT_LT(rms, 0.03);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(e.IsL1Rounded(r.list[i]));
        EXPECT_EQ(e.GetL1RoundedInt(r.list[i]), InjectedOf(r, r.n1, r.list[i])) << int(r.list[i]);
    }
    const std::string text = r.bench->Text();
    const size_t at = text.find("V1 Check. (Sat");
    ASSERT_NE(at, std::string::npos);
    const double d = std::stod(text.substr(text.find_last_of(',', text.find(")\n", at)) + 1));
    EXPECT_NEAR(d, kLengthM, 0.01) << text;
}

TEST(HeadingRounding, WideLaneThenFirstFrequency)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    Rounding r(30);
    TestHeading& e = r.Engine();
    int count = r.Count();
    double rms = 0.0;
    ASSERT_EQ(e.RunWideThenV1Check(r.base, r.rover, &count, r.list.data(), r.ranges.data(), &rms), 3)
        << r.bench->Text();
    EXPECT_EQ(e.GetWideCheckCount(), r.Count());
    EXPECT_EQ(count, r.Count());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(e.GetWideRoundedInt(r.list[i]), InjectedOf(r, r.nw, r.list[i])) << int(r.list[i]);
        EXPECT_EQ(e.GetL1RoundedInt(r.list[i]), InjectedOf(r, r.n1, r.list[i])) << int(r.list[i]);
    }
    EXPECT_NE(std::string(r.bench->Text()).find("LW Check. (Sat"), std::string::npos);
}

// Carriers that fit no integer are rejected; two rejects among eight are
// tolerated on a loose set-up (a third of them), not on a rigid one
// (set-up 3 allows one).
TEST(HeadingRounding, BadCarriersByMount)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    for (const auto& [setup, expectAll] : {std::pair{1, true}, std::pair{3, false}}) {
        Rounding r(0);
        ASSERT_EQ(r.Count(), 8);
        TestHeading& e = r.Engine();
        e.SetSetupCode(setup);
        const int bad[2] = {r.list[1], r.list[4]};
        for (int sat : bad)
            e.FindSatState(sat)->carrier[0] += 0.5;
        int count = r.Count();
        double rms = 0.0;
        const int n = e.CheckL1Rounding(&count, r.list.data(), r.ranges.data(), r.base, r.rover, &rms);
        if (expectAll) {
            EXPECT_EQ(n, r.Count() - 2) << r.bench->Text();
            for (int sat : bad)
                EXPECT_FALSE(e.IsL1Rounded(sat));
        } else {
            EXPECT_EQ(n, 0) << r.bench->Text();
        }
    }
}

// Roundings that hold but give a vector away from the known separation are
// refused by the distance check.
TEST(HeadingRounding, VectorAwayFromTheSeparationIsRefused)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    Rounding r(0);
    TestHeading& e = r.Engine();
    e.SetKnownLengthMm(static_cast<int>(kLengthM * 1000.0) + 60);
    int count = r.Count();
    double rms = 0.0;
    EXPECT_EQ(e.CheckL1Rounding(&count, r.list.data(), r.ranges.data(), r.base, r.rover, &rms), 0);
    EXPECT_NE(std::string(r.bench->Text()).find("E0716, Distance Check"), std::string::npos) << r.bench->Text();
}

}  // namespace
