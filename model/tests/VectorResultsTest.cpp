// A static vector's results: which row is the current solution, whether it
// counts as valid, and the precision figures reports and the adjustment use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Statistics.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "LineTestSupport.h"

namespace {

using mtest::ResultRow;

// Limits are process-wide; every test sets the ones it needs.
class VectorResults : public ::testing::Test {
protected:
    // These limits differ from the ones the process starts with. TearDown puts the starting values
    // back, and the test of the initial limits further down relies on that when it runs later in
    // the same process.
    void SetUp() override { SetVectorAcceptance(2.0, 0.2); }
    void TearDown() override { SetVectorAcceptance(1.5, 0.15); }
    CVector v;
};

TEST_F(VectorResults, AFreshVectorHasNoSolutionAndIsNotAccepted) {
    CVector fresh;
    EXPECT_EQ(fresh.GetObjectType(), 12);
    EXPECT_EQ(fresh.GetObjectKind(), 12);
    EXPECT_EQ(fresh.GetChosenSolutionFlag(), 0);
    EXPECT_EQ(fresh.GetChosenSolutionType(), -1);
    EXPECT_EQ(fresh.GetVarianceFactor(), 1.0);
    int index = -1;
    VectorSolution s;
    // An index of -1 asks for the current solution. Without rows there is none, so the call fails
    // and the caller's index must not be touched.
    EXPECT_FALSE(fresh.GetResultRowEx(index, s));
    EXPECT_EQ(index, -1) << "the index is left as it was";
    EXPECT_FALSE(fresh.IsAccepted());
    const uint8_t* report = reinterpret_cast<const uint8_t*>(&fresh.GetReport());
    // ASSERT ends the test at the first non-zero byte instead of reporting thousands of them.
    for (size_t i = 0; i < sizeof(tag_BaselineReport); ++i) ASSERT_EQ(report[i], 0) << "byte " << i;
}

TEST_F(VectorResults, AutomaticAcceptanceNeedsBothLimitsTheLooserTestOnlyOne) {
    struct Case {
        int ratioX10;
        double rms;
        bool accepted;     // IsAccepted
        bool rowAccepted;  // IsResultRowAccepted
    };
    const Case cases[] = {
        {20, 0.2, true, true},     // both limits met exactly
        {19, 0.01, false, true},   // ratio short
        {25, 0.21, false, true},   // rms too large
        {19, 0.21, false, false},  // both fail
        {-10, 0.01, false, true},  // no ratio at all
    };
    for (const Case& c : cases) {
        CVector vec;
        // A ratio of 19 tenths is 1.9 and misses the limit of 2.0, while an rms of 0.01 is within
        // 0.2. IsAccepted wants both and says no; IsResultRowAccepted is content with one and says
        // yes.
        vec.AddResultRow(ResultRow(5, c.ratioX10, c.rms));
        EXPECT_EQ(vec.IsAccepted(), c.accepted) << c.ratioX10 << " " << c.rms;
        double rms, dx, dy, dz;
        MATRIX cov;
        EXPECT_EQ(vec.IsResultRowAccepted(rms, dx, dy, dz, cov), c.rowAccepted) << c.ratioX10 << " " << c.rms;
    }
}

TEST_F(VectorResults, TheChosenTypePicksTheCurrentRow) {
    v.AddResultRow(ResultRow(1, -10, 0.5, 1));
    v.AddResultRow(ResultRow(3, -10, 0.05, 3));
    v.AddResultRow(ResultRow(5, 30, 0.01, 5));
    VectorSolution s;
    int index = -1;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    // The index means different things going in and coming out. Going in it is a row position or
    // -1 for the current row; coming out it is the solution type of the row that was found. Here
    // the third row returns 5, and position 0 below returns 1. It has to be set again before the
    // next call, or the type would be taken as a position.
    EXPECT_EQ(index, 5) << "automatic: the last row";
    v.SetChosenSolutionFlag(3);
    v.SetChosenSolutionType(3);
    index = -1;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(s.dX, 3.0);
    EXPECT_TRUE(v.IsAccepted()) << "a chosen float row is valid whatever its ratio";

    index = 3;
    EXPECT_FALSE(v.GetResultRowEx(index, s)) << "index past the rows";
    index = 0;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    EXPECT_EQ(index, 1);
}

TEST_F(VectorResults, AChosenTypeWithoutItsRowFallsBackToTheLastRowAndRejects) {
    v.AddResultRow(ResultRow(1, -10, 0.5));
    v.AddResultRow(ResultRow(3, -10, 0.05));
    v.SetChosenSolutionFlag(5);
    v.SetChosenSolutionType(5);
    int index = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    // The row of type 3 still supplies the figures, but it is not what was chosen. Even the looser
    // test rejects it, although its rms of 0.05 is within the limit.
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(v.IsAccepted());
    double rms, dx, dy, dz;
    MATRIX cov;
    EXPECT_FALSE(v.IsResultRowAccepted(rms, dx, dy, dz, cov));
}

TEST_F(VectorResults, PrecisionFiguresAndTheCovarianceScale) {
    tag_ServerResult r = ResultRow(5, 40, 0.01, 3, 4, 12);
    r.varXyz[0] = 2;
    r.varXyz[1] = 3;
    r.varXyz[2] = -6;
    r.covXY = 0.4;
    r.covYZ = 0.5;
    r.covXZ = 0.6;
    v.AddResultRow(r);
    int index = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    // The three diagonal values are combined as they stand, without taking roots first: 4 + 9 + 36
    // gives 7 in space, 4 + 9 the root of 13 in the horizontal, and -6 its absolute value in the
    // vertical.
    EXPECT_DOUBLE_EQ(s.precision3D, 7.0);
    EXPECT_DOUBLE_EQ(s.precisionH, std::sqrt(13.0));
    EXPECT_DOUBLE_EQ(s.precisionV, 6.0);
    EXPECT_DOUBLE_EQ(s.length, 13.0);

    int ratio = 0;
    double rms, dx, dy, dz;
    MATRIX cov;
    index = -1;
    // The covariance is the row's matrix times the squared rms, with a lower bound on that factor.
    // The negative diagonal value passes through with its sign.
    ASSERT_TRUE(v.GetResultRowCovariance(index, ratio, rms, dx, dy, dz, cov));
    // rms 0.01 squares to 0.0001, raised to the floor of 0.001.
    const double expected[3][3] = {{2, 0.4, 0.6}, {0.4, 3, 0.5}, {0.6, 0.5, -6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(cov[i][j], 0.001 * expected[i][j]) << i << j;
}

TEST(VectorSolutionTypeNames, NameEachType) {
    // Type 2 has no name of its own and gets the text for undefined.
    EXPECT_EQ(VectorSolutionTypeName(0), "自动");
    EXPECT_EQ(VectorSolutionTypeName(1), "三差解");
    EXPECT_EQ(VectorSolutionTypeName(2), "未定义");
    EXPECT_EQ(VectorSolutionTypeName(3), "浮动");
    EXPECT_EQ(VectorSolutionTypeName(5), "固定");
}

TEST(VectorAcceptanceLimits, StartAtOnePointFiveAndFifteenCentimetres) {
    struct Case {
        int ratioX10;
        double rms;
        bool accepted;
    };
    // Exactly 1.5 and 0.15 still pass; 1.4 fails on the ratio despite a small rms, and 0.151 fails
    // on the rms despite a ratio of 3.0.
    for (const Case c : {Case{15, 0.15, true}, Case{14, 0.01, false}, Case{30, 0.151, false}}) {
        CVector v;
        v.AddResultRow(ResultRow(5, c.ratioX10, c.rms));
        EXPECT_EQ(v.IsAccepted(), c.accepted) << c.ratioX10 << " " << c.rms;
    }
}

TEST(VectorMap, IsDrawnWhenVectorsAreEnabled) {
    CVector v;
    EXPECT_EQ(v.IsDrawnFor(kDrawAllObjects | kDrawVectors), 1);
    EXPECT_EQ(v.IsDrawnFor(kDrawAllObjects | kDrawBaselines), 0);
    v.SetSelected(1);
    // Being selected does not replace the vector bit; the mask still carries it here.
    EXPECT_EQ(v.IsDrawnFor(kDrawSelectedOnly | kDrawVectors), 1);
}

// Two stations in the adjusted network, a vector between them.
class AdjustedVector : public ::testing::Test {
protected:
    void SetUp() override {
        a.SetKnown(0.6, 2.4, 50.0);
        b.SetKnown(0.6001, 2.4001, 60.0);
        a.SetInAdjustment(1);
        b.SetInAdjustment(1);
        fa.station = &a;
        fb.station = &b;
        v.SetEnds(&fa, &fb);
        XYZ pa, pb;
        pa.FromBLH(a.GetPosition());
        pb.FromBLH(b.GetPosition());
        // The solution misses the adjusted stations by (0.01, -0.02, 0.03).
        tag_ServerResult r = ResultRow(5, 50, 0.05, pb.X - pa.X - 0.01, pb.Y - pa.Y + 0.02, pb.Z - pa.Z - 0.03);
        r.varXyz[0] = r.varXyz[1] = r.varXyz[2] = 4.0;
        v.AddResultRow(r);
        v.SetFreeAdjusted(1);
    }
    CStation a, b;
    mtest::MemoryLineEndFile fa{"a", "A"}, fb{"b", "B"};
    CVector v;
};

TEST_F(AdjustedVector, MisfitIsNormalisedByTheStudentFactorAndSigma0) {
    const AdjustmentFigures figures{0.5, 10, 2.0};
    double misfit[3], normalized[3];
    ASSERT_TRUE(v.GetCovariance(figures, misfit, normalized));
    EXPECT_NEAR(misfit[0], 0.01, 1e-6);
    EXPECT_NEAR(misfit[1], -0.02, 1e-6);
    EXPECT_NEAR(misfit[2], 0.03, 1e-6);
    // The first root is that of 0.0025 times 4, which is 0.1. The factors 0.5 and 2.0 cancel,
    // leaving 0.1 times the Student factor for 10 degrees of freedom, about 0.223, so the
    // normalised value is near -0.09.
    const double sigma = std::sqrt(0.05 * 0.05 * 4.0) * 0.5 * StudentT975(10) * 2.0;
    EXPECT_NEAR(normalized[1], -0.02 / sigma, 1e-6);

    double zeros[3];
    ASSERT_TRUE(v.GetCovariance({0.5, 0, 1.0}, misfit, zeros));
    EXPECT_EQ(zeros[0], 0.0) << "no degrees of freedom, no normalised misfit";

    v.SetFreeAdjusted(0);
    EXPECT_FALSE(v.GetCovariance(figures, misfit, normalized));
    EXPECT_FALSE(v.IsUsableWithKnownEnds());
    // Set back to 1 so that the last check can fail on the station alone.
    v.SetFreeAdjusted(1);
    EXPECT_TRUE(v.IsUsableWithKnownEnds());
    b.SetInAdjustment(0);
    EXPECT_FALSE(v.IsUsableWithKnownEnds()) << "an end outside the network";
}

TEST_F(AdjustedVector, TwoDimensionalFiguresFallBackWhenTheCrossTermExceedsTheSum) {
    a.Set2DResult(NEH(1000.0, 2000.0, 0.0), 0.0004, 0.0009, 0.0);
    b.Set2DResult(NEH(1300.0, 2400.0, 0.0), 0.0005, 0.0007, 0.0);
    // The cross term is subtracted twice from the sum of the two station variances. North gives
    // 0.0009 - 0.0004; east would give 0.0016 - 0.0020, so it keeps 0.0016. Together they make sH
    // the root of 0.0021, about 0.0458, and 500 m divided by that is cut to 10910.
    const double cov[3] = {0.0002, 0.0, 0.0010};  // north reduced, east past the sum
    v.Set2DCovariance(cov);
    double dN, dE, distance, sN, sE, sH;
    int relative = 0;
    v.GetAdjusted2D(dN, dE, distance, sN, sE, sH, relative);
    EXPECT_DOUBLE_EQ(dN, 300.0);
    EXPECT_DOUBLE_EQ(dE, 400.0);
    EXPECT_DOUBLE_EQ(distance, 500.0);
    EXPECT_DOUBLE_EQ(sN, std::sqrt(0.0009 - 0.0004));
    EXPECT_DOUBLE_EQ(sE, std::sqrt(0.0016)) << "a negative difference takes the plain sum";
    EXPECT_DOUBLE_EQ(sH, std::sqrt(0.0005 + 0.0016));
    EXPECT_EQ(relative, static_cast<int>(500.0 / sH));
}

TEST_F(AdjustedVector, ThreeDimensionalSigmaAndLengthDifference) {
    const double fa6[6] = {1e-16, 2e-16, 4e-6, 0, 0, 0};
    const double fb6[6] = {3e-16, 1e-16, 5e-6, 0, 0, 0};
    a.SetFreeCovariance(fa6);
    b.SetFreeCovariance(fb6);
    // The cross covariance is a packed upper triangle with its diagonal at places 0, 3 and 5,
    // whereas the station arrays above hold their variances in places 0, 1 and 2. Each diagonal
    // value is again subtracted twice. Unlike the plane figures, a negative difference counts as
    // zero here and does not fall back to the sum.
    const double cross[6] = {1e-16, 0, 0, 5e-16, 0, 1e-6};
    v.SetFreeCovariance(cross);
    double d[3], length, sigma, misfit[3], lengthDifference = 0;
    int relative = 0;
    v.GetAdjusted3D({0.5, 3, 1.0}, d, length, sigma, misfit, lengthDifference, relative);
    // Latitude 4e-16 - 2e-16; longitude 3e-16 - 1e-15 < 0 becomes 0; height 9e-6 - 2e-6.
    EXPECT_NEAR(sigma, std::sqrt(3.83e13 * 2e-16 + 7e-6), 1e-12);
    EXPECT_EQ(relative, static_cast<int>(length / sigma));
    int index = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(index, s));
    EXPECT_DOUBLE_EQ(lengthDifference, length - s.length);
    EXPECT_NEAR(misfit[2], 0.03, 1e-6);
}

TEST_F(AdjustedVector, AZeroSigmaGivesNoRelativePrecisionInsteadOfAnOverflow) {
    double d[3], length, sigma, misfit[3], lengthDifference = 0;
    // Starting at -1 shows that the 0 was written by the call. No covariances are set on the
    // stations or the vector, so sigma is exactly zero and the division by it has to be skipped.
    int relative = -1;
    v.GetAdjusted3D({0.5, 3, 1.0}, d, length, sigma, misfit, lengthDifference, relative);
    EXPECT_EQ(sigma, 0.0);
    EXPECT_EQ(relative, 0);
}

}  // namespace
