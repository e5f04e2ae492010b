#include "spp/SppMatrix.h"

#include <cmath>
#include <new>
#include <utility>

namespace obsmill::SPP {

CMatrixf8::CMatrixf8(int rows, int columns) { SetSize(rows, columns); }

void CMatrixf8::SetSize(int rows, int columns) {
    m_data.clear();
    m_rows = m_columns = 0;
    if (rows <= 0 || columns <= 0) return;
    m_data.assign(size_t(rows) * size_t(columns), 0.0);
    m_rows = rows;
    m_columns = columns;
}

bool CMatrixf8::SetData(const double* buffer, int rows, int columns) {
    if (rows < 0 || columns < 0) return false;
    m_data.clear();
    m_rows = m_columns = 0;
    if (buffer == nullptr || rows == 0 || columns == 0) return true;
    try {
        m_data.assign(buffer, buffer + size_t(rows) * size_t(columns));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_rows = rows;
    m_columns = columns;
    return true;
}

CMatrixf8 CMatrixf8::Transpose() const {
    CMatrixf8 t(m_columns, m_rows);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) t(c, r) = (*this)(r, c);
    return t;
}

CMatrixf8 CMatrixf8::operator*(const CMatrixf8& b) const {
    CMatrixf8 p(m_rows, b.m_columns);
    if (m_columns != b.m_rows) return p;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < b.m_columns; ++c) {
            double s = 0.0;
            for (int k = 0; k < m_columns; ++k) s += (*this)(r, k) * b(k, c);
            p(r, c) = s;
        }
    return p;
}

CMatrixf8 CMatrixf8::Inverse() const {
    CMatrixf8 inv;
    if (m_rows != m_columns || Empty()) return inv;
    inv = *this;
    if (!MatInvertInPlace(inv.m_data.data(), m_rows)) inv.SetSize(0, 0);
    return inv;
}

bool MatInvertInPlace(double* a, int n) {
    std::vector<int> pivotRow(static_cast<size_t>(n)), pivotCol(static_cast<size_t>(n));
    auto at = [a, n](int r, int c) -> double& { return a[size_t(r) * size_t(n) + size_t(c)]; };
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (int k = 0; k < n; ++k) {
        // Largest element among the rows and columns not yet pivoted.
        double best = 0.0;
        int br = -1, bc = -1;
        for (int r = 0; r < n; ++r) {
            if (used[size_t(r)]) continue;
            for (int c = 0; c < n; ++c)
                if (!used[size_t(c)] && std::fabs(at(r, c)) > best) {
                    best = std::fabs(at(r, c));
                    br = r;
                    bc = c;
                }
        }
        if (br < 0 || best < 1e-16) return false;
        used[size_t(bc)] = true;
        if (br != bc)
            for (int c = 0; c < n; ++c) std::swap(at(br, c), at(bc, c));
        pivotRow[size_t(k)] = br;
        pivotCol[size_t(k)] = bc;
        const double p = 1.0 / at(bc, bc);
        at(bc, bc) = 1.0;
        for (int c = 0; c < n; ++c) at(bc, c) *= p;
        for (int r = 0; r < n; ++r) {
            if (r == bc) continue;
            const double f = at(r, bc);
            at(r, bc) = 0.0;
            for (int c = 0; c < n; ++c) at(r, c) -= at(bc, c) * f;
        }
    }
    // Undo the row swaps as column swaps, last first.
    for (int k = n - 1; k >= 0; --k)
        if (pivotRow[size_t(k)] != pivotCol[size_t(k)])
            for (int r = 0; r < n; ++r) std::swap(at(r, pivotRow[size_t(k)]), at(r, pivotCol[size_t(k)]));
    return true;
}

}  // namespace obsmill::SPP
