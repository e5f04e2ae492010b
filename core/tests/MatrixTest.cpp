// MATRIX and VECTOR against Eigen, plus the shape, size and singularity errors.
#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "core/Matrix.h"

namespace {

MATRIX FromEigen(const Eigen::MatrixXd& e) {
    MATRIX m(static_cast<int>(e.rows()), static_cast<int>(e.cols()));
    for (int i = 0; i < e.rows(); ++i)
        for (int j = 0; j < e.cols(); ++j) m[i][j] = e(i, j);
    return m;
}

Eigen::MatrixXd ToEigen(const MATRIX& m) {
    Eigen::MatrixXd e(m.Rows(), m.Columns());
    for (int i = 0; i < m.Rows(); ++i)
        for (int j = 0; j < m.Columns(); ++j) e(i, j) = m[i][j];
    return e;
}

double MaxGap(const MATRIX& m, const Eigen::MatrixXd& e) {
    EXPECT_EQ(m.Rows(), e.rows());
    EXPECT_EQ(m.Columns(), e.cols());
    return (ToEigen(m) - e).cwiseAbs().maxCoeff();
}

// Identity plus a random part small enough to keep the condition number low
// and the determinant near 1 at every order.
Eigen::MatrixXd WellConditioned(int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::MatrixXd a(n, n);
    for (int i = 0; i < a.size(); ++i) a.data()[i] = u(rng) * 0.5 / std::sqrt(double(n));
    return a + Eigen::MatrixXd::Identity(n, n);
}

int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

class MatrixVersusEigen : public ::testing::TestWithParam<int> {};

TEST_P(MatrixVersusEigen, InverseDeterminantAndProducts) {
    const int n = GetParam();
    std::mt19937_64 rng(1000 + n);
    const Eigen::MatrixXd A = WellConditioned(n, rng), B = WellConditioned(n, rng);
    const MATRIX a = FromEigen(A), b = FromEigen(B);

    EXPECT_LT(MaxGap(a.Inverse(), A.inverse()), 1e-12);
    EXPECT_NEAR(a.Determinant(), A.determinant(), 1e-11 * std::fabs(A.determinant()));
    EXPECT_LT(MaxGap(a * b, A * B), 1e-12);
    EXPECT_LT(MaxGap(a.Transpose() * b - a, A.transpose() * B - A), 1e-12);
    EXPECT_LT(MaxGap((a + b).MultiplyScalar(-2.5).AddScalar(1.0),
                     ((A + B) * -2.5).array() + 1.0), 1e-12);
    EXPECT_NEAR(a.Trace(), A.trace(), 1e-12);
    EXPECT_NEAR(a.AbsSum(), A.cwiseAbs().sum(), 1e-9);
}

TEST_P(MatrixVersusEigen, SymmetricInverseCholeskyAndNormalEquations) {
    const int n = GetParam();
    std::mt19937_64 rng(2000 + n);
    // A least-squares problem with twice as many observations as unknowns.
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::MatrixXd design(2 * n, n);
    Eigen::VectorXd obs(2 * n);
    for (int i = 0; i < design.size(); ++i) design.data()[i] = u(rng);
    for (int i = 0; i < obs.size(); ++i) obs(i) = u(rng);
    const Eigen::MatrixXd N = design.transpose() * design;
    const Eigen::VectorXd x = N.ldlt().solve(design.transpose() * obs);

    const MATRIX A = FromEigen(design);
    const MATRIX normal = A.Transpose() * A;
    VECTOR l(2 * n);
    for (int i = 0; i < 2 * n; ++i) l[i] = obs(i);
    const VECTOR rhs = VECTOR::MultiplyVectorMatrix(l, A);
    const VECTOR solved = VECTOR::MultiplyMatrixVector(normal.Inverse(), rhs);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(solved[i], x(i), 1e-9 * (1 + std::fabs(x(i))));

    MATRIX sym = normal;
    ASSERT_EQ(sym.InvertSymmetric(), 1);
    EXPECT_LT(MaxGap(sym, N.inverse()), 1e-9 * N.inverse().cwiseAbs().maxCoeff());

    int ok = 0;
    const MATRIX L = normal.Cholesky(ok);
    EXPECT_EQ(ok, 1);
    const Eigen::MatrixXd eigenL = N.llt().matrixL();
    EXPECT_LT(MaxGap(L, eigenL), 1e-10 * eigenL.cwiseAbs().maxCoeff());
}

// Orders around the old fixed scratch of 25 and well beyond.
INSTANTIATE_TEST_SUITE_P(Orders, MatrixVersusEigen,
                         ::testing::Values(1, 2, 3, 7, 25, 26, 40, 100, 200));

TEST(MatrixSingular, InverseThrowsInsteadOfReturningNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(5);
    Eigen::MatrixXd rankDeficient = WellConditioned(30, rng);
    rankDeficient.row(17) = 2.0 * rankDeficient.row(4) - rankDeficient.row(9);
    Eigen::MatrixXd nearlySingular(3, 3);
    nearlySingular << 1, 2, 3, 4, 5, 6, 7, 8, 9 + 1e-15;
    const Eigen::MatrixXd cases[] = {
        Eigen::MatrixXd::Zero(3, 3),
        (Eigen::MatrixXd(2, 2) << 1, 2, 2, 4).finished(),
        (Eigen::MatrixXd(2, 2) << nan, 1, 1, 1).finished(),
        rankDeficient,
        nearlySingular,
    };
    for (const Eigen::MatrixXd& e : cases) {
        const MATRIX m = FromEigen(e);
        EXPECT_EQ(ThrownCode([&] { (void)m.Inverse(); }), 30) << e;
    }
    EXPECT_EQ(FromEigen(cases[1]).Determinant(), 0.0);
    EXPECT_NEAR(FromEigen(rankDeficient).Determinant(), 0.0, 1e-12);
}

TEST(MatrixSingular, BadlyScaledButRegularStillInverts) {
    const MATRIX m = FromEigen((Eigen::MatrixXd(3, 3) << 1e10, 2e9, 0, 1, 3, 0, 0, 0, 1e-10).finished());
    const MATRIX inv = m.Inverse();
    EXPECT_LT(MaxGap(inv * m, Eigen::MatrixXd::Identity(3, 3)), 1e-9);
    MATRIX sym = FromEigen((Eigen::MatrixXd(2, 2) << 1e12, 0, 0, 1e-8).finished());
    ASSERT_EQ(sym.InvertSymmetric(), 1);
    EXPECT_DOUBLE_EQ(sym[1][1], 1e8);
    MATRIX zeroPivot = FromEigen((Eigen::MatrixXd(2, 2) << 0, 1, 1, 0).finished());
    EXPECT_EQ(zeroPivot.InvertSymmetric(), 0);
}

TEST(MatrixKnownResults, PivotingUnscramblesAndCholeskyFlags) {
    const MATRIX swap = FromEigen((Eigen::MatrixXd(2, 2) << 0, 1, 1, 0).finished());
    EXPECT_EQ(MaxGap(swap.Inverse(), ToEigen(swap)), 0.0);
    EXPECT_EQ(swap.Determinant(), -1.0);
    MATRIX id(4, 4);
    id.SetIdentity();
    EXPECT_EQ(MaxGap(id.Inverse(), Eigen::MatrixXd::Identity(4, 4)), 0.0);

    int ok = 0;
    const MATRIX L = FromEigen((Eigen::MatrixXd(2, 2) << 4, 2, 2, 3).finished()).Cholesky(ok);
    EXPECT_EQ(ok, 1);
    EXPECT_LT(MaxGap(L, (Eigen::MatrixXd(2, 2) << 2, 0, 1, std::sqrt(2.0)).finished()), 1e-15);
    const MATRIX I = FromEigen((Eigen::MatrixXd(2, 2) << 1, 2, 2, 1).finished()).Cholesky(ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(MaxGap(I, Eigen::MatrixXd::Identity(2, 2)), 0.0);
}

TEST(MatrixShape, ResizeInsertRemoveAndVectorForms) {
    MATRIX m(2, 2);
    m[0][0] = 1; m[0][1] = 2; m[1][0] = 3; m[1][1] = 4;
    m.Resize(2, 2);
    EXPECT_EQ(m[1][1], 4.0);
    m.InsertRow(1);
    m.InsertColumn(0);
    EXPECT_EQ(MaxGap(m, (Eigen::MatrixXd(3, 3) << 0, 1, 2, 0, 0, 0, 0, 3, 4).finished()), 0.0);
    m.RemoveRow(1);
    m.RemoveColumn(0);
    EXPECT_EQ(MaxGap(m, (Eigen::MatrixXd(2, 2) << 1, 2, 3, 4).finished()), 0.0);
    m.Resize(2, 3);
    EXPECT_EQ(m.AbsSum(), 0.0);
    m.Resize(0, 0);
    int r = -1, c = -1;
    m.GetSize(r, c);
    EXPECT_EQ(r + c, 0);
    MATRIX single(1, 1);
    single.RemoveRow(0);
    EXPECT_EQ(single.Rows() + single.Columns(), 0);

    VECTOR v(3);
    v[0] = 1; v[1] = 2; v[2] = 3;
    MATRIX column(3, 1), row(1, 3);
    column.SetFromVector(v);
    row.SetFromVector(v);
    EXPECT_EQ(column[2][0], 3.0);
    EXPECT_EQ(row[0][1], 2.0);
    VECTOR back;
    back.SetFromMatrix(row);
    EXPECT_EQ(back.Size(), 3);
    EXPECT_EQ(back[2], 3.0);
}

TEST(MatrixShape, MisuseThrowsThirtyOrFortyOrTen) {
    const MATRIX a(2, 3), b(3, 4), sq(3, 3);
    MATRIX target(2, 3);
    VECTOR v3(3), v2(2), empty;
    struct Case { const char* what; int code; std::function<void()> f; };
    const Case cases[] = {
        {"0x3 construction", 30, [] { MATRIX(0, 3); }},
        {"copy of empty", 30, [] { MATRIX e; MATRIX copy(e); }},
        {"negative resize", 30, [] { MATRIX m; m.Resize(-1, 2); }},
        {"row index rows", 30, [&] { (void)a[2]; }},
        {"row index -1", 30, [&] { (void)a[-1]; }},
        {"2x3 times 2x3", 30, [&] { (void)(a * a); }},
        {"sum of shapes", 30, [&] { (void)(a + b); }},
        {"difference of shapes", 30, [&] { (void)(a - b); }},
        {"+= of shapes", 30, [&] { target += b; }},
        {"-= of shapes", 30, [&] { target -= b; }},
        {"inverse of 2x3", 30, [&] { (void)a.Inverse(); }},
        {"determinant of 2x3", 30, [&] { (void)a.Determinant(); }},
        {"trace of 2x3", 30, [&] { (void)a.Trace(); }},
        {"cholesky of 2x3", 30, [&] { int ok; (void)a.Cholesky(ok); }},
        {"symmetric inverse of 2x3", 30, [&] { MATRIX m(2, 3); (void)m.InvertSymmetric(); }},
        {"identity of 2x3", 30, [&] { MATRIX m(2, 3); m.SetIdentity(); }},
        {"negate empty", 30, [] { (void)MATRIX().Negate(); }},
        {"vector into 3x3", 30, [&] { MATRIX m(3, 3); m.SetFromVector(v3); }},
        {"insert row past end", 30, [&] { MATRIX m(2, 2); m.InsertRow(3); }},
        {"remove column past end", 30, [&] { MATRIX m(2, 2); m.RemoveColumn(2); }},
        {"inverse of empty", 30, [] { (void)MATRIX().Inverse(); }},
        {"huge matrix", 10, [] { MATRIX(1 << 15, 1 << 15); }},
        {"negative vector", 40, [] { VECTOR(-1); }},
        {"zero copies", 40, [] { VECTOR(0, 1.0); }},
        {"fill empty", 40, [&] { VECTOR e; e.Fill(1.0); }},
        {"index size", 40, [&] { (void)v3[3]; }},
        {"index -1", 40, [&] { (void)v3[-1]; }},
        {"sum of sizes", 40, [&] { (void)(v3 + v2); }},
        {"product of sizes", 40, [&] { (void)(v3 * v2); }},
        {"+= of sizes", 40, [&] { VECTOR x(3); x += v2; }},
        {"scalar on empty", 40, [&] { (void)(empty * 2.0); }},
        {"negate empty vector", 40, [&] { (void)empty.Negate(); }},
        {"dot of sizes", 40, [&] { (void)VECTOR::Dot(v3, v2); }},
        {"matrix times vector", 40, [&] { (void)VECTOR::MultiplyMatrixVector(a, v2); }},
        {"vector times matrix", 40, [&] { (void)VECTOR::MultiplyVectorMatrix(v3, a); }},
        {"vector from 2x3", 40, [&] { VECTOR x; x.SetFromMatrix(a); }},
        {"remove from empty", 40, [&] { VECTOR x; x.RemoveAt(0); }},
        {"insert past end", 40, [&] { VECTOR x(2); x.InsertAt(3); }},
        {"huge vector", 10, [] { VECTOR(1 << 29); }},
    };
    for (const Case& c : cases) EXPECT_EQ(ThrownCode(c.f), c.code) << c.what;
    EXPECT_EQ(ThrownCode([&] { (void)(a * b); }), 0);
    EXPECT_EQ((a * b).Columns(), 4);
}

TEST(VectorValues, ResizeConcatAndElementwise) {
    VECTOR v;
    v.Resize(5);
    EXPECT_EQ(v.Size(), 5);
    EXPECT_EQ(v.Sum(), 0.0);
    VECTOR w(3);
    w[0] = 1; w[1] = 2; w[2] = 3;
    VECTOR cut = w;
    cut.Resize(2);
    EXPECT_EQ(cut.Size(), 2);
    EXPECT_EQ(cut[1], 2.0);
    const VECTOR joined = VECTOR::Concat(w, cut);
    EXPECT_EQ(joined.Size(), 5);
    EXPECT_EQ(joined[3], 1.0);
    const VECTOR q = (w * w - w / VECTOR(3, 2.0)) + 1.0;    // x² − x/2 + 1
    EXPECT_EQ(q[2], 8.5);
    EXPECT_EQ(VECTOR::Dot(w, w), 14.0);
    w.InsertAt(1);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], 2.0);
    w.RemoveAt(0);
    EXPECT_EQ(w[0], 0.0);
    VECTOR one(1, 4.0);
    one.RemoveAt(0);
    EXPECT_EQ(one.Size(), 0);
    EXPECT_EQ(VECTOR(0).Size(), 0);
}

}  // namespace
