// The solver's MATRIX and VECTOR against Eigen on random systems, and the
// size, index and singularity errors they throw.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>

#include "Matrix.h"

namespace basalt {
namespace {

using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

MATRIX FromEigen(const Mat& m)
{
    MATRIX out(int(m.rows()), int(m.cols()));
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.cols(); ++c) out[r][c] = m(r, c);
    return out;
}

Mat ToEigen(const MATRIX& m)
{
    Mat out(m.Rows(), m.Cols());
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Cols(); ++c) out(r, c) = m[r][c];
    return out;
}

template <class F>
int ThrownInt(F&& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(Matrix, InverseMatchesEigenOnRandomSystems)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 12; ++n) {
        for (int trial = 0; trial < 5; ++trial) {
            Mat a(n, n);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) a(r, c) = u(rng);
            // Normal matrices of least squares are symmetric; mix in both kinds.
            if (trial % 2 == 0) a = (a * a.transpose() + Mat::Identity(n, n)).eval();
            const Mat expected = a.fullPivLu().inverse();
            MATRIX out;
            FromEigen(a).Inverse(out);
            const Mat got = ToEigen(out);
            EXPECT_LT((got - expected).norm(), 1e-9 * (1.0 + expected.norm())) << "n " << n;
            EXPECT_LT((a * got - Mat::Identity(n, n)).norm(), 1e-9) << "n " << n;
        }
    }
}

TEST(Matrix, InverseOfAPermutationIsItsTranspose)
{
    Mat swap(2, 2);
    swap << 0, 1, 1, 0;
    MATRIX out;
    FromEigen(swap).Inverse(out);
    EXPECT_EQ(ToEigen(out), swap);

    Mat cycle(3, 3);
    cycle << 0, 0, 2, 3, 0, 0, 0, 4, 0;
    FromEigen(cycle).Inverse(out);
    EXPECT_LT((ToEigen(out) - cycle.inverse()).norm(), 1e-15);
}

TEST(Matrix, SingularOrNonFiniteInverseThrowsInsteadOfReturningNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* what; Mat m; };
    Mat zero = Mat::Zero(3, 3);
    Mat rank1(2, 2);
    rank1 << 1, 2, 2, 4;
    Mat withNaN(2, 2);
    withNaN << 1, nan, 0, 1;
    Mat withInf(2, 2);
    withInf << inf, 0, 0, 1;
    Mat dependentRows(3, 3);
    dependentRows << 1, 2, 3, 2, 4, 6, 1, 1, 1;   // row 0 = row 1 / 2, exact in binary
    const Case cases[] = {{"zero", zero}, {"rank 1", rank1}, {"NaN", withNaN}, {"infinity", withInf},
                          {"dependent rows", dependentRows}};
    for (const Case& c : cases) {
        MATRIX out;
        EXPECT_EQ(ThrownInt([&] { FromEigen(c.m).Inverse(out); }), 30) << c.what;
    }
    MATRIX rect(2, 3), out;
    EXPECT_EQ(ThrownInt([&] { rect.Inverse(out); }), 30);
}

TEST(Matrix, SizeAndIndexErrors)
{
    EXPECT_EQ(ThrownInt([] { MATRIX m(0, 3); }), 30);
    EXPECT_EQ(ThrownInt([] { MATRIX m(3, -1); }), 30);
    EXPECT_EQ(ThrownInt([] { MATRIX m(1 << 15, 1 << 14); }), 10);   // 2^29 elements
    EXPECT_EQ(ThrownInt([] { VECTOR v(-1); }), 40);
    EXPECT_EQ(ThrownInt([] { VECTOR v(0); EXPECT_EQ(v.Count(), 0); }), 0);
    EXPECT_EQ(ThrownInt([] { VECTOR v; v.Fill(1.0); }), 40);

    MATRIX m(2, 3);
    EXPECT_EQ(ThrownInt([&] { m[2]; }), 30);
    EXPECT_EQ(ThrownInt([&] { m[-1]; }), 30);
    EXPECT_EQ(ThrownInt([&] { m.Resize(-1, 2); }), 30);
    VECTOR v(2);
    EXPECT_EQ(ThrownInt([&] { v[2]; }), 40);
    EXPECT_EQ(ThrownInt([&] { v[-1]; }), 40);
    EXPECT_EQ(ThrownInt([&] { Multiply(m, v); }), 40);
    EXPECT_EQ(ThrownInt([&] { v.ElementProduct(VECTOR(3)); }), 40);
}

TEST(Matrix, ResizeKeepsOrDropsElements)
{
    VECTOR v(3);
    for (int i = 0; i < 3; ++i) *v[i] = i + 1.0;
    v.Resize(5);
    const double expected[] = {1, 2, 3, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*v[i], expected[i]);
    v.Resize(2);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(*v[1], 2.0);
    v.Resize(0);
    EXPECT_EQ(v.Count(), 0);

    MATRIX m(2, 2);
    m.Fill(4.0);
    m.Resize(2, 2);
    EXPECT_EQ(m[1][1], 4.0);
    m.Resize(3, 2);
    EXPECT_EQ(m.Rows(), 3);
    EXPECT_EQ(m[1][1], 0.0);

    MATRIX copy;
    copy = m;
    copy[0][0] = 9.0;
    EXPECT_EQ(m[0][0], 0.0);   // deep copy
    MATRIX other(1, 1);
    other = copy;
    EXPECT_EQ(other.Rows(), 3);
    EXPECT_EQ(other[0][0], 9.0);
}

TEST(Matrix, ProductsMatchEigen)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    Mat a(4, 6);
    Eigen::VectorXd x(6), y(6);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) a(r, c) = u(rng);
    VECTOR vx(6), vy(6);
    for (int i = 0; i < 6; ++i) {
        x(i) = *vx[i] = u(rng);
        y(i) = *vy[i] = u(rng);
    }
    const Eigen::VectorXd ax = a * x;
    const VECTOR got = Multiply(FromEigen(a), vx);
    ASSERT_EQ(got.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(*got[i], ax(i), 1e-12);
    const Eigen::VectorXd xy = x.cwiseProduct(y);
    const VECTOR prod = vx.ElementProduct(vy);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(*prod[i], xy(i));
}

TEST(Matrix, AccumulatedNormalsMatchEigen)
{
    // Observations with three unknowns plus an extra unknown at column 3 + 1
    // (extraIndex 1); column 3 stays free. The normals must equal A^T W A and A^T W v.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int count = 3, extraIndex = 1, unknowns = 5;
    MATRIX N(unknowns, unknowns);
    VECTOR b(unknowns);
    Mat A = Mat::Zero(8, unknowns);
    Eigen::VectorXd w(8), v(8);
    for (int k = 0; k < 8; ++k) {
        double row[3];
        for (double& r : row) r = u(rng);
        const double c = u(rng);
        w(k) = 0.5 + std::fabs(u(rng));
        v(k) = u(rng);
        for (int j = 0; j < count; ++j) A(k, j) = row[j];
        A(k, count + extraIndex) = c;
        AccumulateNormals(N, b, count, w(k), v(k), extraIndex, c, row);
    }
    const Mat expectedN = A.transpose() * w.asDiagonal() * A;
    const Eigen::VectorXd expectedB = A.transpose() * w.asDiagonal() * v;
    EXPECT_LT((ToEigen(N) - expectedN).norm(), 1e-12);
    for (int i = 0; i < unknowns; ++i) EXPECT_NEAR(*b[i], expectedB(i), 1e-12);
}

TEST(Matrix, AccumulateNormalsNeverWritesOutsideTheMatrix)
{
    const double row[2] = {1.0, 2.0};
    MATRIX N(3, 3);
    VECTOR b(3);
    // k = 1 + 2 = 3 is one past the last column: refused before any write.
    EXPECT_EQ(ThrownInt([&] { AccumulateNormals(N, b, 2, 1.0, 1.0, 1, 5.0, row); }), 30);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(N[r][c], 0.0);
    // k beyond that: only the ordinary unknowns are added.
    AccumulateNormals(N, b, 2, 1.0, 1.0, 5, 5.0, row);
    EXPECT_EQ(N[1][1], 4.0);
    EXPECT_EQ(N[2][2], 0.0);
    EXPECT_EQ(*b[2], 0.0);
    // A design row wider than the matrix is refused.
    const double wide[4] = {1, 1, 1, 1};
    EXPECT_EQ(ThrownInt([&] { AccumulateNormals(N, b, 4, 1.0, 1.0, -1, 0.0, wide); }), 30);
}

}  // namespace
}  // namespace basalt
