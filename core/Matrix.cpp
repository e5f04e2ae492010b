#include "core/Matrix.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// Requests this large would overflow a 32-bit byte count in stored layouts.
constexpr int64_t kMaxElements = int64_t(1) << 29;

// A pivot this small against its row's original size is rounding noise.
double NegligiblePivot(int order, double rowSize) { return 4.0 * order * DBL_EPSILON * rowSize; }

void AssignZeros(std::vector<double>& v, int64_t count) {
    if (count < 0 || count >= kMaxElements) ThrowMathError(kMemoryError);
    try {
        v.assign(static_cast<size_t>(count), 0.0);
    } catch (const std::bad_alloc&) {
        ThrowMathError(kMemoryError);
    }
}

void CopyElements(std::vector<double>& to, const std::vector<double>& from) {
    try {
        to = from;
    } catch (const std::bad_alloc&) {
        ThrowMathError(kMemoryError);
    }
}

}  // namespace

void ThrowMathError(int code) { throw code; }

// ---- MATRIX: shape and access ----------------------------------------------------

MATRIX::MATRIX(int rows, int columns) {
    if (rows < 1 || columns < 1) ThrowMathError(kMatrixError);
    Allocate(rows, columns);
}

MATRIX::MATRIX(const MATRIX& other) : WMath(other) {
    if (other.m_rows < 1 || other.m_columns < 1) ThrowMathError(kMatrixError);
    CopyElements(m_elements, other.m_elements);
    m_rows = other.m_rows;
    m_columns = other.m_columns;
}

MATRIX::MATRIX(MATRIX&& other) noexcept
    : m_elements(std::move(other.m_elements)),
      m_rows(std::exchange(other.m_rows, 0)),
      m_columns(std::exchange(other.m_columns, 0)) {}

MATRIX& MATRIX::operator=(const MATRIX& other) {
    if (this != &other) {
        CopyElements(m_elements, other.m_elements);
        m_rows = other.m_rows;
        m_columns = other.m_columns;
    }
    return *this;
}

MATRIX& MATRIX::operator=(MATRIX&& other) noexcept {
    if (this != &other) {
        m_elements = std::move(other.m_elements);
        m_rows = std::exchange(other.m_rows, 0);
        m_columns = std::exchange(other.m_columns, 0);
    }
    return *this;
}

void MATRIX::Allocate(int rows, int columns) {
    AssignZeros(m_elements, int64_t(rows) * columns);
    m_rows = rows;
    m_columns = columns;
}

void MATRIX::Resize(int rows, int columns) {
    if (rows < 0 || columns < 0) ThrowMathError(kMatrixError);
    if (rows == m_rows && columns == m_columns && !m_elements.empty()) return;
    Clear();
    Allocate(rows, columns);
}

void MATRIX::Clear() {
    m_elements.clear();
    m_elements.shrink_to_fit();
    m_rows = m_columns = 0;
}

void MATRIX::GetSize(int& rows, int& columns) const {
    rows = m_rows;
    columns = m_columns;
}

double* MATRIX::operator[](int row) {
    if (row < 0 || row >= m_rows) ThrowMathError(kMatrixError);
    return m_elements.data() + static_cast<size_t>(row) * m_columns;
}

const double* MATRIX::operator[](int row) const {
    if (row < 0 || row >= m_rows) ThrowMathError(kMatrixError);
    return m_elements.data() + static_cast<size_t>(row) * m_columns;
}

void MATRIX::RequireSameShape(const MATRIX& o) const {
    if (m_rows != o.m_rows || m_columns != o.m_columns) ThrowMathError(kMatrixError);
}

void MATRIX::RequireSquare() const {
    if (m_rows != m_columns) ThrowMathError(kMatrixError);
}

void MATRIX::Fill(double value) {
    for (double& e : m_elements) e = value;
}

void MATRIX::SetIdentity() {
    RequireSquare();
    Fill(0.0);
    for (int i = 0; i < m_rows; ++i) At(i, i) = 1.0;
}

void MATRIX::SetFromVector(const VECTOR& v) {
    const int n = v.Size();
    const bool column = m_rows == n && m_columns == 1;
    const bool row = m_rows == 1 && m_columns == n;
    if (!column && !row) ThrowMathError(kMatrixError);
    for (int i = 0; i < n; ++i) m_elements[static_cast<size_t>(i)] = v[i];
}

void MATRIX::InsertRow(int k) {
    if (k < 0 || k > m_rows) ThrowMathError(kMatrixError);
    MATRIX grown;
    grown.Allocate(m_rows + 1, m_columns);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) grown.At(r < k ? r : r + 1, c) = At(r, c);
    *this = std::move(grown);
}

void MATRIX::InsertColumn(int k) {
    if (k < 0 || k > m_columns) ThrowMathError(kMatrixError);
    MATRIX grown;
    grown.Allocate(m_rows, m_columns + 1);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) grown.At(r, c < k ? c : c + 1) = At(r, c);
    *this = std::move(grown);
}

void MATRIX::RemoveRow(int k) {
    if (k < 0 || k >= m_rows) ThrowMathError(kMatrixError);
    if (m_rows == 1 || m_columns == 0) return Clear();
    MATRIX shrunk;
    shrunk.Allocate(m_rows - 1, m_columns);
    for (int r = 0; r < m_rows; ++r)
        if (r != k)
            for (int c = 0; c < m_columns; ++c) shrunk.At(r < k ? r : r - 1, c) = At(r, c);
    *this = std::move(shrunk);
}

void MATRIX::RemoveColumn(int k) {
    if (k < 0 || k >= m_columns) ThrowMathError(kMatrixError);
    if (m_columns == 1 || m_rows == 0) return Clear();
    MATRIX shrunk;
    shrunk.Allocate(m_rows, m_columns - 1);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (c != k) shrunk.At(r, c < k ? c : c - 1) = At(r, c);
    *this = std::move(shrunk);
}

// ---- MATRIX: arithmetic ------------------------------------------------------------

MATRIX MATRIX::operator+(const MATRIX& o) const {
    RequireSameShape(o);
    MATRIX r(m_rows, m_columns);
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = m_elements[i] + o.m_elements[i];
    return r;
}

MATRIX MATRIX::operator-(const MATRIX& o) const {
    RequireSameShape(o);
    MATRIX r(m_rows, m_columns);
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = m_elements[i] - o.m_elements[i];
    return r;
}

MATRIX MATRIX::operator*(const MATRIX& o) const {
    if (m_columns != o.m_rows) ThrowMathError(kMatrixError);
    MATRIX r(m_rows, o.m_columns);
    // i-k-j order: each element still accumulates its products for k = 0, 1, ...
    // from 0.0, while the inner loop runs along rows.
    for (int i = 0; i < m_rows; ++i) {
        double* out = r.m_elements.data() + static_cast<size_t>(i) * r.m_columns;
        for (int k = 0; k < m_columns; ++k) {
            const double a = At(i, k);
            const double* b = o.m_elements.data() + static_cast<size_t>(k) * o.m_columns;
            for (int j = 0; j < o.m_columns; ++j) out[j] += a * b[j];
        }
    }
    return r;
}

MATRIX MATRIX::AddScalar(double s) const {
    MATRIX r(m_rows, m_columns);
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = m_elements[i] + s;
    return r;
}

MATRIX MATRIX::MultiplyScalar(double s) const {
    MATRIX r(m_rows, m_columns);
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = m_elements[i] * s;
    return r;
}

MATRIX MATRIX::Transpose() const {
    MATRIX r(m_columns, m_rows);
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_columns; ++j) r.At(j, i) = At(i, j);
    return r;
}

MATRIX MATRIX::Negate() const {
    if (m_elements.empty()) ThrowMathError(kMatrixError);
    MATRIX r(m_rows, m_columns);
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = -m_elements[i];
    return r;
}

MATRIX& MATRIX::operator+=(const MATRIX& o) {
    RequireSameShape(o);
    for (size_t i = 0; i < m_elements.size(); ++i) m_elements[i] += o.m_elements[i];
    return *this;
}

MATRIX& MATRIX::operator-=(const MATRIX& o) {
    RequireSameShape(o);
    for (size_t i = 0; i < m_elements.size(); ++i) m_elements[i] -= o.m_elements[i];
    return *this;
}

MATRIX& MATRIX::operator+=(double s) {
    for (double& e : m_elements) e += s;
    return *this;
}

MATRIX& MATRIX::operator*=(double s) {
    for (double& e : m_elements) e *= s;
    return *this;
}

double MATRIX::Trace() const {
    RequireSquare();
    double t = 0.0;
    for (int i = 0; i < m_rows; ++i) t += At(i, i);
    return t;
}

double MATRIX::AbsSum() const {
    double s = 0.0;
    for (double e : m_elements) s += std::fabs(e);
    return s;
}

// ---- MATRIX: inverse, determinant, factors -----------------------------------------

namespace {

// The largest absolute element of each row.
std::vector<double> RowSizes(const MATRIX& a) {
    std::vector<double> sizes(static_cast<size_t>(a.Rows()), 0.0);
    for (int r = 0; r < a.Rows(); ++r)
        for (int c = 0; c < a.Columns(); ++c) sizes[r] = std::fmax(sizes[r], std::fabs(a[r][c]));
    return sizes;
}

// Among rows and columns not yet used as pivots, the first strictly largest
// element in row-major order; false when none is above zero (or all are NaN).
bool FindPivot(const MATRIX& a, const std::vector<char>& used, int& row, int& column) {
    const int n = a.Rows();
    double best = 0.0;
    bool found = false;
    for (int r = 0; r < n; ++r) {
        if (used[r]) continue;
        const double* line = a[r];
        for (int c = 0; c < n; ++c) {
            if (!used[c] && std::fabs(line[c]) > best) {
                best = std::fabs(line[c]);
                row = r;
                column = c;
                found = true;
            }
        }
    }
    return found;
}

void SwapRows(MATRIX& a, int r1, int r2) {
    double* x = a[r1];
    double* y = a[r2];
    for (int c = 0; c < a.Columns(); ++c) std::swap(x[c], y[c]);
}

// Divides the pivot row and clears the pivot column from every other row.
void EliminateColumn(MATRIX& a, int c) {
    const int n = a.Rows();
    double* pivotRow = a[c];
    const double p = pivotRow[c];
    pivotRow[c] = 1.0;
    for (int j = 0; j < n; ++j) pivotRow[j] /= p;
    for (int i = 0; i < n; ++i) {
        if (i == c) continue;
        double* line = a[i];
        const double f = line[c];
        line[c] = 0.0;
        if (f != 0.0)
            for (int j = 0; j < n; ++j) line[j] -= f * pivotRow[j];
    }
}

}  // namespace

MATRIX MATRIX::Inverse() const {
    RequireSquare();
    MATRIX a(*this);                                // 30 for an empty matrix
    const int n = m_rows;
    std::vector<double> rowSize = RowSizes(a);
    std::vector<char> used(static_cast<size_t>(n), 0);
    std::vector<std::pair<int, int>> pivots;
    pivots.reserve(static_cast<size_t>(n));
    for (int pass = 0; pass < n; ++pass) {
        int r = 0, c = 0;
        if (!FindPivot(a, used, r, c)) ThrowMathError(kMatrixError);
        used[c] = 1;
        pivots.emplace_back(r, c);
        if (r != c) {
            SwapRows(a, r, c);
            std::swap(rowSize[r], rowSize[c]);
        }
        const double p = a[c][c];
        if (!std::isfinite(p) || std::fabs(p) <= NegligiblePivot(n, rowSize[c]))
            ThrowMathError(kMatrixError);
        EliminateColumn(a, c);
    }
    for (int k = n - 1; k >= 0; --k) {
        const auto [r, c] = pivots[k];
        if (r == c) continue;
        for (int i = 0; i < n; ++i) std::swap(a[i][r], a[i][c]);
    }
    return a;
}

double MATRIX::Determinant() const {
    RequireSquare();
    MATRIX a(*this);                                // 30 for an empty matrix
    for (double e : a.m_elements)
        if (std::isnan(e)) return e;
    const int n = m_rows;
    std::vector<char> used(static_cast<size_t>(n), 0);
    double det = 1.0;
    for (int pass = 0; pass < n; ++pass) {
        int r = 0, c = 0;
        if (!FindPivot(a, used, r, c)) return 0.0;  // a column without pivot: singular
        used[c] = 1;
        if (r != c) {
            SwapRows(a, r, c);
            det = -det;
        }
        det *= a[c][c];
        EliminateColumn(a, c);
    }
    return det;
}

int MATRIX::InvertSymmetric() {
    RequireSquare();
    const int n = m_rows;
    if (n == 0) return 1;
    const std::vector<double> rowSize = RowSizes(*this);
    std::vector<double> b(static_cast<size_t>(n), 0.0);
    // Each sweep eliminates the leading element and rotates rows and columns
    // by one, so pass k works on what was row k.
    for (int k = 0; k < n; ++k) {
        const double w = At(0, 0);
        if (w == 0.0 || !std::isfinite(w) || std::fabs(w) <= NegligiblePivot(n, rowSize[k]))
            return 0;
        const int m = n - k - 1;
        for (int i = 1; i < n; ++i) {
            const double g = At(i, 0);
            b[i] = g / w;
            if (i <= m) b[i] = -b[i];
            for (int j = 1; j <= i; ++j) At(i - 1, j - 1) = At(i, j) + g * b[j];
        }
        At(n - 1, n - 1) = 1 / w;
        for (int i = 1; i < n; ++i) At(n - 1, i - 1) = b[i];
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) At(i, j) = At(j, i);
    return 1;
}

MATRIX MATRIX::Cholesky(int& ok) const {
    RequireSquare();
    const int n = m_rows;
    ok = 1;
    MATRIX L(n, n);                                 // 30 for an empty matrix
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double s = At(i, j);
            for (int k = i - 1; k >= 0; --k) s -= L.At(i, k) * L.At(j, k);
            if (j == i) {
                if (!(s > 0)) {
                    ok = 0;
                    L.SetIdentity();
                    return L;
                }
                L.At(i, i) = std::sqrt(s);
            } else {
                L.At(j, i) = s / L.At(i, i);
            }
        }
    }
    return L;
}

// ---- VECTOR --------------------------------------------------------------------------

VECTOR::VECTOR(int n) {
    if (n < 0) ThrowMathError(kVectorError);
    AssignZeros(m_elements, n);
}

VECTOR::VECTOR(int n, double x) {
    if (n < 1) ThrowMathError(kVectorError);
    AssignZeros(m_elements, n);
    for (double& e : m_elements) e = x;
}

VECTOR::VECTOR(const VECTOR& other) : WMath(other) { CopyElements(m_elements, other.m_elements); }

VECTOR& VECTOR::operator=(const VECTOR& other) {
    if (this != &other) CopyElements(m_elements, other.m_elements);
    return *this;
}

void VECTOR::Resize(int n) {
    if (n < 0) ThrowMathError(kVectorError);
    if (n == Size()) return;
    if (n >= kMaxElements) {
        Clear();                                    // the old elements are gone, as documented
        ThrowMathError(kMemoryError);
    }
    try {
        m_elements.resize(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        Clear();
        ThrowMathError(kMemoryError);
    }
}

void VECTOR::Clear() {
    m_elements.clear();
    m_elements.shrink_to_fit();
}

void VECTOR::SetFromMatrix(const MATRIX& m) {
    if (m.Columns() != 1 && m.Rows() != 1) ThrowMathError(kVectorError);
    const int n = m.Columns() == 1 ? m.Rows() : m.Columns();
    VECTOR v(n);
    for (int i = 0; i < n; ++i) v.m_elements[i] = m.Columns() == 1 ? m[i][0] : m[0][i];
    *this = std::move(v);
}

void VECTOR::RequireElements() const {
    if (m_elements.empty()) ThrowMathError(kVectorError);
}

void VECTOR::Fill(double value) {
    RequireElements();
    for (double& e : m_elements) e = value;
}

double& VECTOR::operator[](int i) {
    if (i < 0 || i >= Size()) ThrowMathError(kVectorError);
    return m_elements[static_cast<size_t>(i)];
}

double VECTOR::operator[](int i) const {
    if (i < 0 || i >= Size()) ThrowMathError(kVectorError);
    return m_elements[static_cast<size_t>(i)];
}

template <class Op>
VECTOR VECTOR::Zip(const VECTOR& o, Op op) const {
    if (Size() != o.Size()) ThrowMathError(kVectorError);
    VECTOR r(Size());
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = op(m_elements[i], o.m_elements[i]);
    return r;
}

template <class Op>
VECTOR VECTOR::Map(Op op) const {
    RequireElements();
    VECTOR r(Size());
    for (size_t i = 0; i < m_elements.size(); ++i) r.m_elements[i] = op(m_elements[i]);
    return r;
}

VECTOR VECTOR::operator+(const VECTOR& o) const { return Zip(o, [](double x, double y) { return x + y; }); }
VECTOR VECTOR::operator-(const VECTOR& o) const { return Zip(o, [](double x, double y) { return x - y; }); }
VECTOR VECTOR::operator*(const VECTOR& o) const { return Zip(o, [](double x, double y) { return x * y; }); }
VECTOR VECTOR::operator/(const VECTOR& o) const { return Zip(o, [](double x, double y) { return x / y; }); }
VECTOR VECTOR::operator+(double s) const { return Map([s](double x) { return x + s; }); }
VECTOR VECTOR::operator-(double s) const { return Map([s](double x) { return x - s; }); }
VECTOR VECTOR::operator*(double s) const { return Map([s](double x) { return x * s; }); }
VECTOR VECTOR::operator/(double s) const { return Map([s](double x) { return x / s; }); }
VECTOR VECTOR::Negate() const { return Map([](double x) { return -x; }); }

VECTOR& VECTOR::operator+=(const VECTOR& o) {
    if (Size() != o.Size()) ThrowMathError(kVectorError);
    for (size_t i = 0; i < m_elements.size(); ++i) m_elements[i] += o.m_elements[i];
    return *this;
}

VECTOR& VECTOR::operator-=(const VECTOR& o) {
    if (Size() != o.Size()) ThrowMathError(kVectorError);
    for (size_t i = 0; i < m_elements.size(); ++i) m_elements[i] -= o.m_elements[i];
    return *this;
}

VECTOR& VECTOR::operator+=(double s) {
    RequireElements();
    for (double& e : m_elements) e += s;
    return *this;
}

VECTOR& VECTOR::operator-=(double s) {
    RequireElements();
    for (double& e : m_elements) e -= s;
    return *this;
}

VECTOR& VECTOR::operator*=(double s) {
    RequireElements();
    for (double& e : m_elements) e *= s;
    return *this;
}

VECTOR& VECTOR::operator/=(double s) {
    RequireElements();
    for (double& e : m_elements) e /= s;
    return *this;
}

double VECTOR::Sum() const {
    double s = 0.0;
    for (double e : m_elements) s += e;
    return s;
}

void VECTOR::InsertAt(int k) {
    if (k < 0 || k > Size()) ThrowMathError(kVectorError);
    if (Size() + 1 >= kMaxElements) ThrowMathError(kMemoryError);
    try {
        m_elements.insert(m_elements.begin() + k, 0.0);
    } catch (const std::bad_alloc&) {
        ThrowMathError(kMemoryError);
    }
}

void VECTOR::RemoveAt(int k) {
    if (k < 0 || k >= Size()) ThrowMathError(kVectorError);
    m_elements.erase(m_elements.begin() + k);
    if (m_elements.empty()) Clear();
}

double VECTOR::Dot(const VECTOR& a, const VECTOR& b) {
    if (a.Size() != b.Size()) ThrowMathError(kVectorError);
    double s = 0.0;
    for (size_t i = 0; i < a.m_elements.size(); ++i) s += a.m_elements[i] * b.m_elements[i];
    return s;
}

VECTOR VECTOR::Concat(const VECTOR& a, const VECTOR& b) {
    const VECTOR list[2] = {a, b};
    return Concat(list, 2);
}

VECTOR VECTOR::Concat(const VECTOR* list, int count) {
    if (count < 0 || (count > 0 && !list)) ThrowMathError(kVectorError);
    int64_t total = 0;
    for (int i = 0; i < count; ++i) total += list[i].Size();
    if (total >= kMaxElements) ThrowMathError(kMemoryError);
    VECTOR r(static_cast<int>(total));
    size_t at = 0;
    for (int i = 0; i < count; ++i)
        for (double e : list[i].m_elements) r.m_elements[at++] = e;
    return r;
}

VECTOR VECTOR::MultiplyMatrixVector(const MATRIX& m, const VECTOR& v) {
    if (m.Columns() != v.Size()) ThrowMathError(kVectorError);
    VECTOR r(m.Rows());
    for (int i = 0; i < m.Rows(); ++i) {
        const double* row = m[i];
        double s = 0.0;
        for (int j = 0; j < m.Columns(); ++j) s += row[j] * v.m_elements[j];
        r.m_elements[i] = s;
    }
    return r;
}

VECTOR VECTOR::MultiplyVectorMatrix(const VECTOR& v, const MATRIX& m) {
    if (m.Rows() != v.Size()) ThrowMathError(kVectorError);
    VECTOR r(m.Columns());
    for (int j = 0; j < m.Rows(); ++j) {
        const double* row = m[j];
        for (int i = 0; i < m.Columns(); ++i) r.m_elements[i] += row[i] * v.m_elements[j];
    }
    return r;
}
