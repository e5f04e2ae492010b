// The filter's side of the ambiguity search: subsets of the floats and
// their covariance, the verdict on a search result, the comparison of
// fixed values and the rotation of partial-search candidates.
#include "RtkContext.h"
#include "SolverHandle.h"
#include "ambiguity/AmbSearchResult.h"
#include "ambiguity/Lambda.h"
#include "engine/RtkKalman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using kinra::AmbSearchResult;
using kinra::CDMatrix;
using kinra::CRtkKalman;
using kinra::StateDescriptor;

// Calls the filter's search methods one at a time on small hand-made descriptors, floats and
// covariances, so that each expected result can be worked out on paper. Satellite and kind travel
// together in a descriptor, and the tests check that floats and covariance rows stay matched to it
// when entries are dropped, reordered or compared. Where a method needs settings or scratch
// blocks, the test takes the context from a solver held in a local variable. The scratch pool and
// the rotation counter outlast a single call, so those tests also check what a call leaves behind.
StateDescriptor Desc(int sat, int kind)
{
    StateDescriptor d;
    d.sat = static_cast<uint8_t>(sat);
    d.kind = static_cast<uint8_t>(kind);
    return d;
}

struct Filter {
    Filter() : cov(new double[90 * 90]), kf(cov.get())
    {
        kf.Init(3, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
    }
    // Must stay declared before kf: members are constructed in declaration order, and kf takes the
    // raw pointer from this block. It also makes the block outlive the filter on destruction.
    std::unique_ptr<double[]> cov;
    CRtkKalman kf;
};

TEST(KalmanAmbSearch, VerdictOfASearchResult)
{
    ktest::Solver s = ktest::NewSolver();
    const kinra::CRtkContext& ctx = ktest::Ctx(s);
    int tenths = 0;
    ASSERT_TRUE(ctx.Settings().Query(74, tenths));
    const double t1 = tenths / 10.0;                                  // 1.5 by default
    const double t2 = ctx.Settings().GetSecondWindow() / 10.0;        // 2.2 in mode 0
    // The type 14 row at exactly T2 means something only if T2 lies above T1: with 1.5 and 2.2, a
    // ratio of 2.2 has passed T1 and still gets verdict 0.
    ASSERT_GT(t2, t1);
    Filter f;
    struct Case {
        int type;
        double success;
        int partial;
        uint8_t strict;
        int count;
        double ratio;
        int verdict;
    };
    const Case cases[] = {
        {5, 99.0, 0, 1, 8, t1 + 0.01, 1},
        {5, 99.0, 0, 1, 8, t1, 0},          // equal is not above
        {5, 98.9, 0, 1, 8, 100.0, 0},
        {5, 99.5, 1, 1, 10, t1 + 0.1, 1},   // partial: 10 x ratio > 15
        {5, 99.5, 1, 1, 5, t1 + 0.1, 0},    // partial: 5 x ratio < 15
        {14, 99.5, 0, 0, 8, t2 + 0.1, 2},   // not strict: partly accepted above T2
        {14, 99.5, 0, 0, 8, t2, 0},
        {3, 0.0, 0, 0, 8, t1 + 0.01, 1},
        {4, 0.0, 0, 0, 8, t1, 0},
        {2, 100.0, 0, 1, 8, 100.0, 0},
    };
    for (const Case& c : cases) {
        // A fresh result for each case, since a verdict once given stays in the result and would
        // answer for the next row.
        AmbSearchResult r;
        r.successPercent = c.success;
        r.partial = c.partial;
        r.ratio = c.ratio;
        EXPECT_EQ(f.kf.JudgeAmbReliability(0, &ctx, c.type, c.count, c.strict, &r), c.verdict)
            << c.type << " " << c.ratio;
        EXPECT_EQ(r.verdict, c.verdict);
    }
    // The first verdict holds for the epoch.
    AmbSearchResult r;
    r.ratio = t1 + 1.0;
    EXPECT_EQ(f.kf.JudgeAmbReliability(0, &ctx, 4, 8, 0, &r), 1);
    r.ratio = 0.0;
    EXPECT_EQ(f.kf.JudgeAmbReliability(0, &ctx, 4, 8, 0, &r), 1);
}

TEST(KalmanAmbSearch, SubsetsKeepTheMatchingCovariance)
{
    Filter f;
    const int n = 5;
    double buffer[n * n];
    CDMatrix Q(buffer, n, n, false);
    // Each element spells out its own row and column, and the matrix is deliberately not
    // symmetric: element (1, 3) is 13 and (3, 1) is 31, so a swapped or misplaced copy shows.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            Q.At(i, j) = 10.0 * i + j;
    StateDescriptor desc[n] = {Desc(3, 5), Desc(3, 6), Desc(7, 5), Desc(7, 6), Desc(9, 6)};
    double floats[n] = {0.1, 1.1, 2.1, 3.1, 4.1};

    // The subset is compacted in place, so it works on copies; the originals are needed whole for
    // the selection further down.
    StateDescriptor d2[n];
    double f2[n];
    double b2[n * n];
    CDMatrix Q2(b2, Q);
    for (int i = 0; i < n; ++i) {
        d2[i] = desc[i];
        f2[i] = floats[i];
    }
    EXPECT_EQ(f.kf.SolveAmbSubset(nullptr, n, d2, f2, &Q2), 3);   // the wide lanes
    const int kept[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d2[i].sat, desc[kept[i]].sat);
        EXPECT_EQ(f2[i], floats[kept[i]]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Q2.At(i, j), 10.0 * kept[i] + kept[j]);
    }

    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    // Out of order on purpose. Entry 4 goes to place 0 while entry 0 is still needed for place 1,
    // so a plain in-place copy would lose it. Expected floats are 4.1, 0.1, 2.1, and Q(0, 1)
    // becomes 40.
    const int pick[3] = {4, 0, 2};
    EXPECT_EQ(f.kf.SelectAmbSubset(&ctx, 3, pick, n, desc, floats, &Q), 3);
    EXPECT_EQ(ctx.Lambda().FreeBlockCount(), kinra::CLambda::kBlocks);   // the scratch block went back
    EXPECT_EQ(Q.Rows(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(floats[i], 0.1 + pick[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Q.At(i, j), 10.0 * pick[i] + pick[j]);
    }
    EXPECT_EQ(desc[0].sat, 9);
    EXPECT_EQ(f.kf.SelectAmbSubset(&ctx, 0, pick, 3, desc, floats, &Q), 0);
    // Only three entries remain after the selection, so index 7 is refused with 0.
    const int outside[1] = {7};
    EXPECT_EQ(f.kf.SelectAmbSubset(&ctx, 1, outside, 3, desc, floats, &Q), 0);
    // Without a free scratch block nothing changes.
    double* all = ctx.Lambda().AllocBlock(kinra::CLambda::kBlocks * kinra::CLambda::kBlockDoubles - 1);
    ASSERT_NE(all, nullptr);
    // Carried out, this pick would put satellite 3 first and leave two rows; satellite 9 still in
    // front and three rows show the refusal came before any change.
    const int two[2] = {1, 0};
    EXPECT_EQ(f.kf.SelectAmbSubset(&ctx, 2, two, 3, desc, floats, &Q), 0);
    EXPECT_EQ(Q.Rows(), 3);
    EXPECT_EQ(desc[0].sat, 9);
    ctx.Lambda().FreeBlock(all);
    EXPECT_EQ(Q.Rows(), 3);
}

TEST(KalmanAmbSearch, SearchOfTheFloatAmbiguities)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    Filter f;
    const int n = 4;
    double buffer[n * n] = {};
    CDMatrix Q(buffer, n, n, true);
    // With equal variances and no correlation, the best candidate is each float rounded. The
    // second moves the one float that costs least: 7.45 to 8 adds 0.55² - 0.45² = 0.10, while -2.2
    // to -3 would add 0.60.
    for (int i = 0; i < n; ++i)
        Q.At(i, i) = 0.01;
    const StateDescriptor desc[n] = {Desc(3, 5), Desc(7, 5), Desc(9, 5), Desc(9, 6)};
    const double floats[n] = {3.1, -2.2, 7.45, 0.9};
    double out[2 * n];
    AmbSearchResult r;
    // A stale ratio that the search has to overwrite; the expected value is 0.3625 / 0.2625, about
    // 1.38, as the common variance cancels.
    r.ratio = 9.0;
    ASSERT_EQ(f.kf.SearchAmbs(&ctx, &Q, desc, 0, &r, floats, out, n), n);
    const double best[n] = {3, -2, 7, 1};
    const double second[n] = {3, -2, 8, 1};   // 7.45 is the nearest call
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i], best[i]);
        EXPECT_EQ(out[n + i], second[i]);
        EXPECT_EQ(f.kf.GetSecondBest(i), second[i]);
    }
    EXPECT_EQ(r.otherCount, 1);
    EXPECT_EQ(r.diff1, 0);
    EXPECT_EQ(r.diff2, 0);
    // Squared distances over the variance: second over best.
    EXPECT_NEAR(r.ratio, (0.01 + 0.04 + 0.55 * 0.55 + 0.01) / (0.01 + 0.04 + 0.45 * 0.45 + 0.01), 1e-9);
    EXPECT_EQ(ctx.Lambda().FreeBlockCount(), kinra::CLambda::kBlocks);

    EXPECT_EQ(f.kf.SearchAmbs(&ctx, &Q, desc, 0, &r, floats, out, 0), 0);
    EXPECT_EQ(r.ratio, 0.0);
    // The arrays hold only four entries, so a count of 81 has to be refused before any element is
    // read.
    EXPECT_EQ(f.kf.SearchAmbs(&ctx, &Q, desc, 0, &r, floats, out, 81), -1);
}

TEST(KalmanAmbSearch, FixedValuesBetweenEpochs)
{
    Filter f;
    int tenths = -1;
    const StateDescriptor l1Only[2] = {Desc(3, 5), Desc(7, 5)};
    const double v[2] = {1.0, 2.0};
    const double w[2] = {5.0, 6.0};
    // The values differ by 4 and still count as equal: pairs with kind 5 on both sides are left
    // out, and the share is written as 0 over the preset -1.
    EXPECT_TRUE(f.kf.CompareFixedAmbs(2, l1Only, v, 2, l1Only, w, &tenths));
    EXPECT_EQ(tenths, 0);

    const StateDescriptor a[3] = {Desc(3, 6), Desc(7, 6), Desc(9, 6)};
    const double va[3] = {4.0, -2.0, 8.0};
    // Satellite 9 has kind 5 here and kind 6 in the other list, yet its pair counts, and 0.005
    // apart is no difference. Only satellite 3 differs, 4 against 5, so 10 x 1/3 is cut to 3.
    const StateDescriptor b[3] = {Desc(9, 5), Desc(7, 6), Desc(3, 6)};
    const double vb[3] = {8.005, -2.0, 5.0};
    EXPECT_FALSE(f.kf.CompareFixedAmbs(3, a, va, 3, b, vb, &tenths));
    EXPECT_EQ(tenths, 3);   // 1 of 3 pairs differs

    f.kf.AddAmbState(3, 5, 0.0, 0.0, 0, 0, 0);
    f.kf.AddAmbState(7, 6, 0.0, 0.0, 0, 0, 0);
    const StateDescriptor items[2] = {Desc(7, 6), Desc(3, 6)};
    const double src[2] = {11.0, 12.0};
    double dst[2] = {};
    // Output follows the order of the filter's states, not of the items, and both satellite and
    // kind must match.
    f.kf.GatherAmbValues(2, 2, items, src, dst);
    EXPECT_EQ(dst[0], 1e99);   // (3, 5) is not among the items
    EXPECT_EQ(dst[1], 11.0);
}

TEST(KalmanAmbSearch, CandidateRotation)
{
    Filter f;
    const StateDescriptor cands[4] = {Desc(3, 5), Desc(7, 5), Desc(9, 5), Desc(11, 5)};
    std::copy(cands, cands + 4, f.kf.SearchEntries());
    f.kf.SetSearchCount(4);
    int counter = 1;
    std::vector<int> picked;
    for (int call = 0; call < 10; ++call) {
        int marks[kinra::kSatTableSize] = {};
        f.kf.RotateAmbCandidate(4, marks, &counter);
        // Stays 0 when a call marks no satellite, which is how the idle calls appear in the
        // expected list.
        int pick = 0;
        for (int sat = 1; sat < kinra::kSatTableSize; ++sat)
            if (marks[sat] != 0) {
                EXPECT_EQ(marks[sat], 1);   // n / 4
                pick = sat;
            }
        picked.push_back(pick);
    }
    // Every second call the candidate that waited longest, first on ties.
    EXPECT_EQ(picked, (std::vector<int>{3, 0, 7, 0, 9, 0, 11, 0, 3, 0}));
}

TEST(KalmanAmbSearch, CandidateBeyondTheMarkTableIsNotWritten)
{
    Filter f;
    const StateDescriptor cands[1] = {Desc(204, 5)};
    f.kf.SearchEntries()[0] = cands[0];
    f.kf.SetSearchCount(1);
    int marks[kinra::kSatTableSize + 1] = {};   // one guard element past the table
    int counter = 1;
    f.kf.RotateAmbCandidate(4, marks, &counter);
    EXPECT_EQ(marks[kinra::kSatTableSize], 0);
    // The counter still falls from 1 to 0, so the call takes its turn even though the guard
    // element stays untouched.
    EXPECT_EQ(counter, 0);
}

}  // namespace
