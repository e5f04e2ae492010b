#include "Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace basalt {
namespace {

// A buffer of 2^29 doubles or more (4 GiB) is refused outright.
constexpr int64_t kMaxElements = int64_t(1) << 29;

double* NewZeroed(int64_t n)
{
    if (n >= kMaxElements) throw kOutOfMemory;
    double* p = new (std::nothrow) double[size_t(n)]();
    if (!p) throw kOutOfMemory;
    return p;
}

}  // namespace

// ---- MATRIX ---------------------------------------------------------------

MATRIX::MATRIX(int rows, int cols)
{
    if (rows < 1 || cols < 1) throw kMatrixSizeError;
    Allocate(rows, cols);
}

MATRIX::MATRIX(const MATRIX& other) { *this = other; }

MATRIX::~MATRIX() { Release(); }

void MATRIX::Allocate(int rows, int cols)
{
    m_data = NewZeroed(int64_t(rows) * cols);
    m_rows = rows;
    m_cols = cols;
}

void MATRIX::Release()
{
    delete[] m_data;
    m_data = nullptr;
}

MATRIX& MATRIX::operator=(const MATRIX& other)
{
    if (this == &other) return *this;
    if (m_rows != other.m_rows || m_cols != other.m_cols) {
        Release();
        m_rows = other.m_rows;
        m_cols = other.m_cols;
    }
    if (!m_data && int64_t(m_rows) * m_cols > 0) Allocate(m_rows, m_cols);
    if (m_data) std::copy(other.m_data, other.m_data + int64_t(m_rows) * m_cols, m_data);
    return *this;
}

void MATRIX::Fill(double value)
{
    if (m_data) std::fill(m_data, m_data + int64_t(m_rows) * m_cols, value);
}

double* MATRIX::operator[](int row)
{
    if (row < 0 || row >= m_rows) throw kMatrixSizeError;
    return m_data + int64_t(row) * m_cols;
}

const double* MATRIX::operator[](int row) const
{
    if (row < 0 || row >= m_rows) throw kMatrixSizeError;
    return m_data + int64_t(row) * m_cols;
}

void MATRIX::Resize(int rows, int cols)
{
    if (rows < 0 || cols < 0) throw kMatrixSizeError;
    if (rows == m_rows && cols == m_cols) return;
    Release();
    m_rows = rows;
    m_cols = cols;
    if (int64_t(rows) * cols != 0) Allocate(rows, cols);
}

MATRIX& MATRIX::Inverse(MATRIX& out) const
{
    if (m_rows != m_cols) throw kMatrixSizeError;
    out = *this;
    out.InvertInPlace();
    return out;
}

void MATRIX::InvertInPlace()
{
    const int n = m_rows;
    int* used = new (std::nothrow) int[size_t(n)]();
    int* pivotRow = new (std::nothrow) int[size_t(n)];
    int* pivotCol = new (std::nothrow) int[size_t(n)];
    if (!used || !pivotRow || !pivotCol) {
        delete[] used;
        delete[] pivotRow;
        delete[] pivotCol;
        throw kOutOfMemory;
    }
    auto at = [this](int r, int c) -> double& { return m_data[int64_t(r) * m_cols + c]; };
    int error = 0;
    for (int i = 0; i < n && !error; ++i) {
        // Largest remaining element; ties keep the first found.
        double big = -1.0;
        int r = -1, c = -1;
        for (int j = 0; j < n; ++j) {
            if (used[j]) continue;
            for (int k = 0; k < n; ++k) {
                if (!used[k] && std::fabs(at(j, k)) > big) {
                    big = std::fabs(at(j, k));
                    r = j;
                    c = k;
                }
            }
        }
        if (c < 0 || big == 0.0 || !std::isfinite(at(r, c))) {
            error = kMatrixSizeError;   // singular or not a number: no result
            break;
        }
        used[c] = 1;
        pivotRow[i] = r;
        pivotCol[i] = c;
        if (r != c)
            for (int k = 0; k < n; ++k) std::swap(at(r, k), at(c, k));
        const double p = at(c, c);
        at(c, c) = 1.0;
        for (int k = 0; k < n; ++k) at(c, k) /= p;
        for (int j = 0; j < n; ++j) {
            if (j == c) continue;
            const double g = at(j, c);
            at(j, c) = 0.0;
            for (int k = 0; k < n; ++k) at(j, k) -= g * at(c, k);
        }
    }
    if (!error) {
        for (int i = n - 1; i >= 0; --i)
            if (pivotRow[i] != pivotCol[i])
                for (int j = 0; j < n; ++j) std::swap(at(j, pivotRow[i]), at(j, pivotCol[i]));
    }
    delete[] used;
    delete[] pivotRow;
    delete[] pivotCol;
    if (error) throw error;
}

// ---- VECTOR ---------------------------------------------------------------

VECTOR::VECTOR(int n)
{
    if (n < 0) throw kVectorSizeError;
    if (n > 0) m_data = NewZeroed(n);
    m_count = n;
}

VECTOR::VECTOR(const VECTOR& other) { *this = other; }

VECTOR::~VECTOR() { delete[] m_data; }

VECTOR& VECTOR::operator=(const VECTOR& other)
{
    if (this == &other) return *this;
    if (m_count != other.m_count) {
        delete[] m_data;
        m_data = nullptr;
        m_count = other.m_count;
    }
    if (!m_data && m_count > 0) m_data = NewZeroed(m_count);
    if (m_data) std::copy(other.m_data, other.m_data + m_count, m_data);
    return *this;
}

void VECTOR::Fill(double value)
{
    if (!m_data) throw kVectorSizeError;
    std::fill(m_data, m_data + m_count, value);
}

double* VECTOR::operator[](int i)
{
    if (i < 0 || i >= m_count) throw kVectorSizeError;
    return m_data + i;
}

const double* VECTOR::operator[](int i) const
{
    if (i < 0 || i >= m_count) throw kVectorSizeError;
    return m_data + i;
}

void VECTOR::Resize(int n)
{
    if (n < 0) throw kVectorSizeError;
    if (n == m_count) return;
    double* fresh = n > 0 ? NewZeroed(n) : nullptr;
    if (fresh && m_data) std::copy(m_data, m_data + std::min(n, m_count), fresh);
    delete[] m_data;
    m_data = fresh;
    m_count = n;
}

VECTOR VECTOR::ElementProduct(const VECTOR& other) const
{
    if (m_count != other.m_count) throw kVectorSizeError;
    VECTOR out(m_count);
    for (int i = 0; i < m_count; ++i) out.m_data[i] = m_data[i] * other.m_data[i];
    return out;
}

VECTOR Multiply(const MATRIX& m, const VECTOR& v)
{
    if (m.Cols() != v.Count()) throw kVectorSizeError;
    VECTOR out(m.Rows());
    for (int i = 0; i < m.Rows(); ++i) {
        const double* row = m[i];
        double sum = 0.0;
        for (int j = 0; j < m.Cols(); ++j) sum += row[j] * *v[j];
        *out[i] = sum;
    }
    return out;
}

void AccumulateNormals(MATRIX& N, VECTOR& b, int count, double w, double v, int extraIndex, double c,
                       const double* row)
{
    // A design row wider than the matrix would write into the next row.
    if (count < 0 || count > N.Cols()) throw kMatrixSizeError;
    const int k = extraIndex < 0 ? -1 : extraIndex + count;
    // k equal to the column count has no column: refuse before any write.
    if (k == N.Cols()) throw kMatrixSizeError;
    for (int i = 0; i < count; ++i) {
        double* Ni = N[i];
        for (int j = 0; j < count; ++j) Ni[j] += row[i] * w * row[j];
        *b[i] += row[i] * w * v;
    }
    if (k < 0 || k > N.Cols()) return;
    double* Nk = N[k];
    for (int i = 0; i < count; ++i) {
        N[i][k] += w * c * row[i];
        Nk[i] += w * c * row[i];
    }
    Nk[k] += w * c * c;
    *b[k] += w * c * v;
}

}  // namespace basalt
