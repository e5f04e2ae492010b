// The grid-peak variant of the heading engine's direction search, which no
// step runs: on entries whose carriers a vector of known length and
// direction produced, the fullest cells of the vote grid lead the
// ambiguity function to that direction.
#include "CarrierMath.h"
#include "engine/heading/DirectionVoteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kinra::DirectionVoteList;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;

struct Tables {
    int32_t f1[204] = {}, f2[204] = {}, f3[204] = {};
    Tables()
    {
        for (int s = 1; s <= 60; ++s) {
            f1[s] = kF1;
            f2[s] = kF2;
        }
    }
};

// count entries of GPS satellites (and GLONASS from index 38 on) spread
// over the sky, their first-frequency phases those of a vector of length L
// at (azDeg, elDeg), less gpsOffsetM on the GPS phases.
void Fill(DirectionVoteList& list, int count, double lengthM, double azDeg, double elDeg, double gpsOffsetM = 0.0)
{
    const double az = azDeg * kPi / 180.0, el = elDeg * kPi / 180.0;
    const double lambda = kinra::kSpeedOfLight / kF1;
    const double lambdaW = kinra::kSpeedOfLight / (static_cast<double>(kF1) - kF2);
    for (int i = 0; i < count; ++i) {
        const double ea = (37.0 * i + 11.0) * kPi / 180.0;
        const double ee = ((i % 5) * 17.0 - 30.0) * kPi / 180.0;
        const double dot = std::sin(ee) * std::sin(el) + std::cos(ee) * std::cos(el) * std::cos(ea - az);
        const int sat = i < 8 ? i + 1 : 38 + i;
        const double offset = sat < 38 ? gpsOffsetM : 0.0;
        // phase + (offset + L dot) / lambda is a whole number of cycles.
        const double l1 = -(lengthM * dot + offset) / lambda + 7.0 * i;
        const double wide = -(lengthM * dot + offset) / lambdaW + 3.0 * i;
        list.AddSat(sat, 1.0, ea, ee, l1, wide);
    }
}

struct Grid {
    Tables tables;
    DirectionVoteList list;
    uint8_t on[kinra::kSystemCount] = {1, 1, 1, 1, 1};
    double offsets[kinra::kSystemCount] = {};
    char text[65536] = {};
    kinra::CLogSink sink;

    Grid()
    {
        list.Init(30, tables.f1, tables.f2, tables.f3);
        sink.Init();
        sink.Open(text, sizeof text);
    }
    int Search(double lengthM, double& az, double& el, bool wideLane = false)
    {
        return list.SearchByGrid(wideLane, lengthM, on, offsets, 0.0, &az, &el, &sink);
    }
};

// The wide lane over 1.5 m, and the first frequency over 0.4 m, where its
// integers leave few enough candidates for the true direction to stand out.
TEST(SearchByGrid, FindsTheVectorsDirection)
{
    for (const bool wideLane : {true, false}) {
        const double lengthM = wideLane ? 1.5 : 0.4;
        Grid g;
        Fill(g.list, 12, lengthM, 40.0, 12.0);
        double az = 0.0, el = 0.0;
        ASSERT_EQ(g.Search(lengthM, az, el, wideLane), 1) << g.text;
        EXPECT_NEAR(az, 40.0, 2.0) << g.text;
        EXPECT_NEAR(el, 12.0, 2.0) << g.text;
        const std::string log(g.text);
        EXPECT_NE(log.find("Couple: "), std::string::npos);
        EXPECT_NE(log.find(">>>>> Sat: 12, Sum:"), std::string::npos);
        EXPECT_NE(log.find("]<<<<<\n"), std::string::npos);
    }
}

// The per-system offsets move the phases back: the GPS offset that was put
// into the phases finds the direction; without it the GPS entries point
// elsewhere.
TEST(SearchByGrid, SystemOffsetsMoveThePhases)
{
    for (const double given : {0.07, 0.0}) {
        Grid g;
        Fill(g.list, 12, 1.5, 200.0, -8.0, 0.07);
        g.offsets[0] = given;
        double az = 0.0, el = 0.0;
        const int found = g.Search(1.5, az, el, true);
        const bool there = found == 1 && std::fabs(az - 200.0) <= 2.0 && std::fabs(el + 8.0) <= 2.0;
        EXPECT_EQ(there, given != 0.0) << "offset " << given << "\n" << g.text;
    }
}

TEST(SearchByGrid, LimitsOfTheSearch)
{
    struct Case {
        const char* name;
        int entries;
        double lengthM;
        bool systemsOn;
    } cases[] = {
        {"six entries are too few", 6, 1.5, true},
        {"a length under 0.1 m", 12, 0.0999, true},
        {"a length over 5 m", 12, 5.0001, true},
        {"every system switched off", 12, 1.5, false},
    };
    for (const Case& c : cases) {
        Grid g;
        Fill(g.list, c.entries, 1.5, 40.0, 12.0);
        for (uint8_t& on : g.on)
            on = c.systemsOn ? 1 : 0;
        double az = -1.0, el = -1.0;
        EXPECT_EQ(g.Search(c.lengthM, az, el), 0) << c.name;
        EXPECT_EQ(az, -1.0) << c.name;
    }
}

// Peaks: each sector's fullest cell with its neighbours; a second peak next
// to the first gives way to the third.
TEST(PickPeaks, SectorsNeighboursAndAdjacentPeaks)
{
    Grid g;
    g.list.SetCellSize(false, 1.0);
    g.list.ClearGrid();
    for (int k = 0; k < 6; ++k)
        g.list.Vote(55, 2);        // column 11, the last of its sector; middle row
    for (int k = 0; k < 3; ++k)
        g.list.Vote(60, 2);        // column 12 of the next sector, beside it
    for (int k = 0; k < 2; ++k)
        g.list.Vote(181, -12);     // far away: column 36, two rows down
    double ratio = 0.0;
    int az[2] = {}, el[2] = {}, sums[2] = {};
    ASSERT_EQ(g.list.PickPeaks(&ratio, az, el, sums), 2);
    EXPECT_EQ(sums[0], 9) << "six and the three next to them";
    EXPECT_EQ(az[0], 55);
    EXPECT_EQ(el[0], 0);
    EXPECT_EQ(sums[1], 2) << "the peak beside the first gives way";
    EXPECT_EQ(az[1], 180);
    EXPECT_EQ(el[1], -10);
    EXPECT_DOUBLE_EQ(ratio, 4.5);
}

}  // namespace
