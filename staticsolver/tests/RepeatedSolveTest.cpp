// A solve must not depend on what the process solved before: one window of
// the real GEONET pair solved through the exported calls, then another
// window, then the first again gives the same bytes, as a solve in a fresh
// process does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DdBaselineSupport.h"
#include "SolverCallback.h"

namespace basalt {
namespace {

// What one solve hands back, row by row.
struct Answer {
    std::vector<tag_ServerResult> rows;
    std::vector<tag_ServerResidual> residuals;
    std::vector<tag_ServerPosition> positions;
};

template <class Row>
size_t FirstDifferentRow(const std::vector<Row>& a, const std::vector<Row>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Row)) != 0) return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

template <class Row>
void ExpectSameRows(const std::vector<Row>& first, const std::vector<Row>& again, const char* what)
{
    EXPECT_EQ(first.size(), again.size()) << what;
    EXPECT_EQ(FirstDifferentRow(first, again), first.size()) << what << ": the first row that differs";
}

class RepeatedSolve : public testing::Test {
protected:
    void SetUp() override
    {
        DD_REQUIRE_GEONET();
        const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
        m_nav = vtest::ReadNav(dir / "30400920.05n", 13).broadcast;
        m_base = vtest::ReadObs(dir / "30400920.05o");
        m_rover = vtest::ReadObs(dir / "07590920.05o");
    }
    // The process-wide callback must not outlive a test's solvers.
    void TearDown() override { SetSolveCallback(nullptr); }

    // The epochs first..first+count-1 solved by a new solver, as the
    // program's wrapper drives it. The solver writes into the epochs it is
    // given, so it gets copies.
    Answer Solve(size_t first, size_t count) const
    {
        auto info = std::make_unique<tagSOLVEINFO>();
        std::memset(info.get(), 0, sizeof *info);
        info->systemMask = 0x80808080u;
        info->maxEpochs = 400;
        info->minEpochs = 5;
        info->leapSeconds = 14;
        info->elevationCutoffRad = 15.0 * ddtest::kDeg;
        info->base.frequencyClass = 1;
        info->rover.frequencyClass = 1;
        std::memcpy(info->base.markerXyzM, ddtest::kBase, sizeof ddtest::kBase);
        std::memcpy(info->rover.markerXyzM, m_rover.approx, sizeof m_rover.approx);
        CBasaltdll dll;
        EXPECT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
        EXPECT_EQ(dll.SolveBaseline(1, nullptr), 0);
        for (const auto& e : m_nav) dll.AddEphemeris(&e);
        auto base = std::make_unique<tag_StaticEpoch>();
        auto rover = std::make_unique<tag_StaticEpoch>();
        for (size_t k = first; k < first + count && k < m_base.epochs.size() && k < m_rover.epochs.size(); ++k) {
            *base = *m_base.epochs[k];
            *rover = *m_rover.epochs[k];
            dll.AddEpoch(11, base.get(), rover.get());
        }
        EXPECT_EQ(dll.SolveBaseline(11, nullptr), 0);
        Answer answer;
        tag_ServerResult row{};
        for (int i = 0; dll.GetResult(i, &row) == 1; ++i) answer.rows.push_back(row);
        tag_ServerResidual residual{};
        for (int i = 0; dll.GetResidual(i, &residual) == 1; ++i) answer.residuals.push_back(residual);
        tag_ServerPosition position{};
        for (int i = 0; dll.GetPositionError(i, &position) == 1; ++i) answer.positions.push_back(position);
        return answer;
    }

    std::vector<tag_ServerEphemeris> m_nav;
    vtest::ObsFile m_base, m_rover;
};

TEST_F(RepeatedSolve, AWindowSolvedAfterAnotherGivesTheBytesItGaveAlone)
{
    const Answer alone = Solve(0, 60);
    ASSERT_FALSE(alone.rows.empty());
    ASSERT_FALSE(alone.residuals.empty());
    const Answer other = Solve(60, 60);
    ASSERT_FALSE(other.rows.empty());
    const Answer again = Solve(0, 60);
    ExpectSameRows(alone.rows, again.rows, "result rows");
    ExpectSameRows(alone.residuals, again.residuals, "residual records");
    ExpectSameRows(alone.positions, again.positions, "position errors");
}

}  // namespace
}  // namespace basalt
