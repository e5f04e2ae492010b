// The small dense matrix of the positioning engine's least squares.
#pragma once

#include <cstddef>
#include <vector>

namespace obsmill::SPP {

class CMatrixf8 {
public:
    CMatrixf8() = default;
    // Zero-filled; nothing is allocated for a negative size.
    CMatrixf8(int rows, int columns);
    virtual ~CMatrixf8() = default;
    CMatrixf8(const CMatrixf8&) = default;
    CMatrixf8& operator=(const CMatrixf8&) = default;

    // Copies rows x columns values (row-major). A null buffer or a zero size
    // gives an empty matrix; negative sizes or no memory give false.
    bool SetData(const double* buffer, int rows, int columns);
    // Zero-filled rows x columns; empty for a negative size.
    void SetSize(int rows, int columns);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    bool Empty() const { return m_data.empty(); }
    double& operator()(int r, int c) { return m_data[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)]; }
    double operator()(int r, int c) const { return m_data[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)]; }

    // Empty when not square or singular (largest pivot below 1e-16).
    CMatrixf8 Inverse() const;
    CMatrixf8 Transpose() const;
    // rows(A) x columns(B); all zeros when the inner sizes differ.
    CMatrixf8 operator*(const CMatrixf8& b) const;

private:
    std::vector<double> m_data;
    int m_rows = 0;
    int m_columns = 0;
};

// Gauss-Jordan inversion with full pivoting of the n x n row-major matrix a;
// false (a left unusable) when the largest remaining pivot is below 1e-16.
bool MatInvertInPlace(double* a, int n);

}  // namespace obsmill::SPP
