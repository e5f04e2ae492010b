#include "math/DMatrix.h"

#include "math/MathError.h"

#include <cmath>
#include <limits>

namespace kinra {
namespace {

void Require(bool ok)
{
    if (!ok)
        ThrowMathError(kMatrixError);
}

long long ElementCount(int rows, int cols)
{
    return static_cast<long long>(rows) * cols;
}

}  // namespace

CDMatrix::CDMatrix(double* buffer, const CDMatrix& source)
{
    Require(source.m_rows > 0 && source.m_cols > 0);
    m_data = buffer;
    m_rows = source.m_rows;
    m_cols = source.m_cols;
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] = source.m_data[k];
}

CDMatrix::~CDMatrix()
{
    m_data = nullptr;
}

void CDMatrix::Create(double* buffer, int rows, int cols, bool zero)
{
    Require(rows > 0 && cols > 0 && ElementCount(rows, cols) < kElementLimit);
    m_data = buffer;
    m_rows = rows;
    m_cols = cols;
    if (zero)
        Fill(0.0);
}

void CDMatrix::SetBuffer(double* p)
{
    m_data = p;
    m_rows = 0;
    m_cols = 0;
}

void CDMatrix::Detach()
{
    SetBuffer(nullptr);
}

void CDMatrix::GetSize(int& rows, int& cols) const
{
    rows = m_rows;
    cols = m_cols;
}

void CDMatrix::CopyFrom(const CDMatrix& source)
{
    Require(m_data != nullptr);
    if ((m_rows != source.m_rows || m_cols != source.m_cols) && m_rows * m_cols != 0) {
        m_rows = source.m_rows;
        m_cols = source.m_cols;
    }
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] = source.m_data[k];
}

void CDMatrix::CopyFromVector(const CDVector& v)
{
    Require(m_data != nullptr);
    if (m_rows == v.Count() && m_cols == 1) {
        for (int i = 0; i < m_rows; ++i)
            m_data[i] = v[i];
    } else if (m_rows == 1 && m_cols == v.Count()) {
        for (int i = 0; i < m_cols; ++i)
            m_data[i] = v[i];
    } else {
        ThrowMathError(kMatrixError);
    }
}

void CDMatrix::Fill(double value)
{
    Require(m_data != nullptr);
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] = value;
}

void CDMatrix::Scale(double f)
{
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] *= f;
}

void CDMatrix::Add(const CDMatrix& m)
{
    Require(m.m_rows == m_rows && m.m_cols == m_cols && m_data != nullptr);
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] += m.m_data[k];
}

void CDMatrix::AddScalar(double x)
{
    if (m_data == nullptr)
        return;
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] += x;
}

void CDMatrix::Sub(const CDMatrix& m)
{
    Require(m_data != nullptr);
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] -= m.m_data[k];
}

void CDMatrix::SetProduct(const CDMatrix& a, const CDMatrix& b)
{
    Require(a.m_cols == b.m_rows && m_data != nullptr);
    for (int i = 0; i < a.m_rows; ++i) {
        for (int j = 0; j < b.m_cols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < a.m_cols; ++k)
                sum += a.At(i, k) * b.At(k, j);
            m_data[i * b.m_cols + j] = sum;
        }
    }
}

void CDMatrix::SetIdentity()
{
    DebugCheck(m_rows == m_cols && m_data != nullptr);
    if (m_data == nullptr)
        return;
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        m_data[k] = 0.0;
    const int side = m_rows < m_cols ? m_rows : m_cols;
    for (int i = 0; i < side; ++i)
        At(i, i) = 1.0;
}

void CDMatrix::InsertRow(int i)
{
    // Backwards, so nothing is overwritten before it has moved.
    for (int k = (m_rows + 1) * m_cols - 1; k >= (i + 1) * m_cols; --k)
        m_data[k] = m_data[k - m_cols];
    for (int c = 0; c < m_cols; ++c)
        m_data[i * m_cols + c] = 0.0;
    ++m_rows;
}

void CDMatrix::InsertColumn(int i)
{
    const int newCols = m_cols + 1;
    for (int r = m_rows - 1; r >= 0; --r) {
        for (int c = newCols - 1; c >= 0; --c) {
            double value = 0.0;
            if (c < i)
                value = m_data[r * m_cols + c];
            else if (c > i)
                value = m_data[r * m_cols + c - 1];
            m_data[r * newCols + c] = value;
        }
    }
    m_cols = newCols;
}

void CDMatrix::RemoveRow(int i)
{
    const int n = m_rows * m_cols;
    for (int k = i * m_cols; k + m_cols < n; ++k)
        m_data[k] = m_data[k + m_cols];
    --m_rows;
    if (m_rows * m_cols == 0)
        m_rows = m_cols = 0;
}

void CDMatrix::RemoveColumn(int i)
{
    const int newCols = m_cols - 1;
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < newCols; ++c)
            m_data[r * newCols + c] = m_data[r * m_cols + (c < i ? c : c + 1)];
    }
    m_cols = newCols;
    if (m_rows * m_cols == 0)
        m_rows = m_cols = 0;
}

void CDMatrix::Resize(int rows, int cols, bool zero)
{
    Require(rows >= 0 && cols >= 0 && ElementCount(rows, cols) < kElementLimit && m_data != nullptr);
    m_rows = rows;
    m_cols = cols;
    if (zero && rows * cols != 0)
        Fill(0.0);
}

void CDMatrix::TransposeTo(CDMatrix& out) const
{
    out.Resize(m_cols, m_rows, true);
    for (int i = 0; i < m_cols; ++i) {
        for (int j = 0; j < m_rows; ++j)
            out.At(i, j) = At(j, i);
    }
}

bool CDMatrix::Invert(CDMatrix& out) const
{
    Require(m_rows == m_cols && m_data != nullptr);
    const int n = m_rows;
    out.Resize(n, n, true);
    double scale = 0.0;
    for (int k = 0; k < n * n; ++k) {
        if (!std::isfinite(m_data[k]))
            return false;
        out.m_data[k] = m_data[k];
        scale = std::fmax(scale, std::fabs(m_data[k]));
    }
    // A pivot at rounding level of the largest element means the matrix is
    // singular: dividing by it would only spread rounding noise.
    const double tiny = scale * n * std::numeric_limits<double>::epsilon();

    bool used[kInvertSide] = {};
    int pivotRow[kInvertSide] = {};
    int pivotCol[kInvertSide] = {};
    for (int s = 0; s < n; ++s) {
        double largest = 0.0;
        int row = -1;
        int col = -1;
        for (int r = 0; r < n; ++r) {
            if (used[r])
                continue;
            for (int c = 0; c < n; ++c) {
                if (!used[c] && std::fabs(out.At(r, c)) > largest) {
                    largest = std::fabs(out.At(r, c));
                    row = r;
                    col = c;
                }
            }
        }
        if (row < 0 || largest <= tiny)
            return false;
        used[col] = true;
        pivotRow[s] = row;
        pivotCol[s] = col;
        if (row != col) {
            for (int c = 0; c < n; ++c)
                SwapDoubles(out.At(row, c), out.At(col, c));
        }
        const double p = out.At(col, col);
        out.At(col, col) = 1.0;
        for (int c = 0; c < n; ++c)
            out.At(col, c) /= p;
        for (int j = 0; j < n; ++j) {
            if (j == col)
                continue;
            const double f = out.At(j, col);
            out.At(j, col) = 0.0;
            for (int c = 0; c < n; ++c)
                out.At(j, c) -= f * out.At(col, c);
        }
    }
    for (int s = n - 1; s >= 0; --s) {
        if (pivotRow[s] != pivotCol[s]) {
            for (int r = 0; r < n; ++r)
                SwapDoubles(out.At(r, pivotRow[s]), out.At(r, pivotCol[s]));
        }
    }
    // A pivot too small for the scale of the matrix overflows to infinity.
    for (int k = 0; k < n * n; ++k) {
        if (!std::isfinite(out.m_data[k]))
            return false;
    }
    return true;
}

double CDMatrix::AbsSum() const
{
    double sum = 0.0;
    const int n = m_rows * m_cols;
    for (int k = 0; k < n; ++k)
        sum += std::fabs(m_data[k]);
    return sum;
}

}  // namespace kinra
