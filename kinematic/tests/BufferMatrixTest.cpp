// Vectors and matrices over caller storage: size errors as ints, in-place
// insertion and removal, and the inverse checked against Eigen.
#include "math/DMatrix.h"
#include "math/DVector.h"
#include "math/MathError.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using kinra::CDMatrix;
using kinra::CDVector;

// Runs op and returns the int it threw, or -1 when it threw nothing.
int ThrownCode(const std::function<void()>& op)
{
    try {
        op();
    } catch (int code) {
        return code;
    }
    return -1;
}

struct ErrorCase {
    const char* what;
    std::function<void()> op;
    int code;
};

TEST(BufferMatrix, RefusedArgumentsThrowTheirCode)
{
    static double a[8200];
    static double b[8200];
    const std::vector<ErrorCase> cases = {
        {"matrix of 1 x 8099 is the largest", [] { CDMatrix m(a, 1, 8099, true); }, -1},
        {"90 x 90 holds 8100 elements", [] { CDMatrix m(a, 90, 90, true); }, 30},
        {"zero rows", [] { CDMatrix m(a, 0, 3, false); }, 30},
        {"resize to 0 x 5 has no elements", [] { CDMatrix m(a, 2, 2, false); m.Resize(0, 5, true); }, -1},
        {"resize to 8100 elements", [] { CDMatrix m(a, 2, 2, false); m.Resize(81, 100, false); }, 30},
        {"resize without storage", [] { CDMatrix m; m.Resize(2, 2, false); }, 30},
        {"resize with an overflowing size", [] { CDMatrix m(a, 2, 2, false); m.Resize(65536, 65536, false); }, 30},
        {"product of mismatched sides", [] { CDMatrix p(a, 2, 3, true), q(b, 2, 3, true); CDMatrix r(a + 100, 2, 3, false); r.SetProduct(p, q); }, 30},
        {"adding another size", [] { CDMatrix p(a, 2, 3, true), q(b, 3, 2, true); p.Add(q); }, 30},
        {"inverse of a non-square matrix", [] { CDMatrix p(a, 2, 3, true), q(b, 2, 3, false); p.Invert(q); }, 30},
        {"matrix from a vector of another length", [] { CDVector v(b, 3); CDMatrix m(a, 2, 1, true); m.CopyFromVector(v); }, 30},
        {"vector with a negative count", [] { CDVector v(a, -1); }, 40},
        {"vector of count 0 is empty", [] { CDVector v(a, 0); }, -1},
        {"filled vector of count 0", [] { CDVector v(a, 0, 1.5); }, 40},
        {"dot of unequal counts", [] { CDVector v(a, 2), w(b, 3); (void)kinra::VectorDot(v, w); }, 40},
        {"adding unequal counts", [] { CDVector v(a, 2), w(b, 3); v.Add(w); }, 40},
        {"fill without storage", [] { CDVector v; v.Fill(1.0); }, 40},
        {"resize to a negative count", [] { CDVector v(a, 2); v.Resize(-1, false); }, 40},
        {"product with the wrong result count", [] { CDMatrix m(a, 2, 3, true); CDVector v(b, 3), r(b + 10, 3); r.SetProduct(m, v); }, 40},
        {"vector from a 2 x 2 matrix", [] { CDMatrix m(a, 2, 2, true); CDVector v(b, 2); v.CopyFromMatrix(m); }, 40},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(ThrownCode(c.op), c.code) << c.what;
}

TEST(BufferMatrix, RefusedCallChangesNothing)
{
    double a[6] = {1, 2, 3, 4, 5, 6};
    double b[4] = {};
    CDMatrix m(a, 2, 3, false);
    CDMatrix other(b, 2, 2, true);
    EXPECT_EQ(ThrownCode([&] { m.Add(other); }), 30);
    EXPECT_EQ(m.Rows(), 2);
    EXPECT_EQ(m.Cols(), 3);
    EXPECT_DOUBLE_EQ(a[5], 6.0);
}

TEST(BufferMatrix, VectorResizeKeepsOrClearsElements)
{
    double s[8] = {1, 2, 3, 9, 9, 9, 9, 9};
    CDVector v(s, 3);
    s[0] = 1, s[1] = 2, s[2] = 3;
    v.Resize(5, false);
    EXPECT_EQ(v.Count(), 5);
    EXPECT_EQ(std::vector<double>(s, s + 5), (std::vector<double>{1, 2, 3, 0, 0}));
    v.Resize(2, false);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_DOUBLE_EQ(s[1], 2.0);
    s[2] = 7.0;
    v.Resize(2, false);  // same count: nothing moves
    EXPECT_DOUBLE_EQ(s[2], 7.0);
    v.Resize(2, true);
    EXPECT_EQ(std::vector<double>(s, s + 2), (std::vector<double>{0, 0}));
}

TEST(BufferMatrix, VectorInsertAndRemoveInPlace)
{
    double s[5] = {};
    CDVector v(s, 4);
    for (int i = 0; i < 4; ++i)
        v[i] = i + 1;
    v.InsertAt(1);
    EXPECT_EQ(std::vector<double>(s, s + 5), (std::vector<double>{1, 0, 2, 3, 4}));
    v.RemoveAt(0);
    EXPECT_EQ(v.Count(), 4);
    EXPECT_EQ(std::vector<double>(s, s + 4), (std::vector<double>{0, 2, 3, 4}));
    CDVector empty(s, 0);
    empty.RemoveAt(0);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(BufferMatrix, MatrixInsertAndRemoveRowsAndColumns)
{
    double s[20] = {};
    CDMatrix m(s, 2, 3, false);
    for (int k = 0; k < 6; ++k)
        s[k] = k + 1;  // [[1 2 3] [4 5 6]]
    m.InsertColumn(0);
    EXPECT_EQ(std::vector<double>(s, s + 8), (std::vector<double>{0, 1, 2, 3, 0, 4, 5, 6}));
    m.InsertRow(0);
    EXPECT_EQ(m.Rows(), 3);
    EXPECT_EQ(std::vector<double>(s, s + 12), (std::vector<double>{0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}));
    m.RemoveRow(0);
    m.RemoveColumn(2);
    EXPECT_EQ(m.Rows(), 2);
    EXPECT_EQ(m.Cols(), 3);
    EXPECT_EQ(std::vector<double>(s, s + 6), (std::vector<double>{0, 1, 3, 0, 4, 6}));

    double t[3] = {1, 2, 3};
    CDMatrix column(t, 3, 1, false);
    column.RemoveColumn(0);
    EXPECT_EQ(column.Rows(), 0);
    EXPECT_EQ(column.Cols(), 0);
}

TEST(BufferMatrix, CopyIntoAnEmptyMatrixCopiesNothing)
{
    double a[4] = {1, 2, 3, 4};
    double b[4] = {9, 9, 9, 9};
    CDMatrix source(a, 2, 2, false);
    CDMatrix target;
    target.SetBuffer(b);
    target.CopyFrom(source);
    EXPECT_EQ(target.Rows(), 0);
    EXPECT_DOUBLE_EQ(b[0], 9.0);
}

Eigen::MatrixXd ToEigen(const CDMatrix& m)
{
    Eigen::MatrixXd e(m.Rows(), m.Cols());
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Cols(); ++c)
            e(r, c) = m.At(r, c);
    return e;
}

// Products, transposes and inverses of random matrices against Eigen.
TEST(BufferMatrix, ProductsAndInverseMatchEigen)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int n : {1, 2, 3, 7, 20, 89}) {
        std::vector<double> a(n * n), inv(n * n), prod(n * n), tr(n * n), v(n), w(n);
        CDMatrix m(a.data(), n, n, false);
        for (double& x : a)
            x = u(rng);
        CDMatrix out(inv.data(), n, n, false);
        ASSERT_TRUE(m.Invert(out)) << n;
        const Eigen::MatrixXd expected = ToEigen(m).inverse();
        EXPECT_LT((ToEigen(out) - expected).norm() / expected.norm(), 1e-9) << n;

        CDMatrix p(prod.data(), n, n, false);
        p.SetProduct(m, out);
        EXPECT_LT((ToEigen(p) - Eigen::MatrixXd::Identity(n, n)).norm(), 1e-8) << n;

        CDMatrix t(tr.data(), 1, 1, false);
        m.TransposeTo(t);
        EXPECT_EQ(ToEigen(t), ToEigen(m).transpose());

        CDVector x(v.data(), n);
        for (int i = 0; i < n; ++i)
            x[i] = u(rng);
        CDVector y(w.data(), n);
        y.SetTransposedProduct(x, m);
        const Eigen::VectorXd ex = Eigen::Map<Eigen::VectorXd>(v.data(), n);
        const Eigen::VectorXd ey = ToEigen(m).transpose() * ex;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(y[i], ey(i), 1e-9 * (1.0 + std::fabs(ey(i))));
    }
}

// A regular matrix inverts whatever the sign of its determinant; a singular
// or non-finite one is reported as a failure.
TEST(BufferMatrix, InvertReportsFailureOnlyForUnusableMatrices)
{
    struct Case {
        const char* what;
        std::vector<double> a;
        bool ok;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"swap, determinant -1", {0, 1, 1, 0}, true},
        {"diagonal", {2, 0, 0, 0, 4, 0, 0, 0, -8}, true},
        {"all zero", {0, 0, 0, 0}, false},
        {"rank one", {1, 2, 2, 4}, false},
        {"rank two of three", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"NaN element", {1, 0, 0, nan}, false},
        {"infinite element", {inf, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        std::vector<double> a = c.a;
        std::vector<double> inv(a.size());
        const int n = static_cast<int>(std::lround(std::sqrt(a.size())));
        CDMatrix m(a.data(), n, n, false);
        CDMatrix out(inv.data(), n, n, false);
        EXPECT_EQ(m.Invert(out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_LT((ToEigen(out) - ToEigen(m).inverse()).norm(), 1e-12) << c.what;
        }
    }
}

TEST(BufferMatrix, FTestCriticalTable)
{
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(2), 19.5);
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(25), 1.71);
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(1), 1.0);
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(30), 1.0);
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(60), 1.0);
    EXPECT_DOUBLE_EQ(kinra::FTestCritical(121), 1.0);
}

TEST(BufferMatrix, MathErrorHandlerRethrowsDomainErrorsOnlyWhenAsked)
{
    const kinra::MathErrorRecord domain{1};
    const kinra::MathErrorRecord overflow{3};
    EXPECT_EQ(kinra::MathErrorHandler(&domain), 1);
    EXPECT_EQ(kinra::MathErrorHandler(&overflow), 0);
    kinra::SetMathErrorRethrow(true);
    EXPECT_EQ(ThrownCode([&] { kinra::MathErrorHandler(&domain); }), 1);
    kinra::SetMathErrorRethrow(false);
}

}  // namespace
