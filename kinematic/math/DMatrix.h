// A row-major matrix of doubles over storage its owner provides; it never
// allocates. Refused arguments throw the int 30 before anything changes.
#pragma once

#include "math/DVector.h"

namespace kinra {

class CDMatrix : public CDArrayBase {
public:
    // rows * cols must stay below this.
    static constexpr int kElementLimit = 8100;
    // Largest side the inverse keeps pivot bookkeeping for (89 x 89 fits
    // the element limit).
    static constexpr int kInvertSide = 130;

    CDMatrix() = default;
    CDMatrix(double* buffer, const CDMatrix& source);
    CDMatrix(double* buffer, int rows, int cols, bool zero) { Create(buffer, rows, cols, zero); }
    ~CDMatrix();
    CDMatrix(const CDMatrix&) = delete;
    CDMatrix& operator=(const CDMatrix&) = delete;

    void Create(double* buffer, int rows, int cols, bool zero);
    void SetBuffer(double* p);
    void Detach();
    void GetSize(int& rows, int& cols) const;
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    double* Data() { return m_data; }
    const double* Data() const { return m_data; }
    double& At(int r, int c) { return m_data[r * m_cols + c]; }
    double At(int r, int c) const { return m_data[r * m_cols + c]; }

    void CopyFrom(const CDMatrix& source);
    void CopyFromVector(const CDVector& v);
    void Fill(double value);
    void Scale(double f);
    void Add(const CDMatrix& m);
    void AddScalar(double x);
    // Over this matrix's own rows * cols elements.
    void Sub(const CDMatrix& m);
    // this(i, j) = sum over k of a(i, k) * b(k, j), stored with row length
    // b's cols; this matrix's dimensions are not changed.
    void SetProduct(const CDMatrix& a, const CDMatrix& b);
    void SetIdentity();
    // In place; the storage must hold the grown matrix.
    void InsertRow(int i);
    void InsertColumn(int i);
    void RemoveRow(int i);
    void RemoveColumn(int i);
    void Resize(int rows, int cols, bool zero);
    void TransposeTo(CDMatrix& out) const;
    // Gauss-Jordan inverse with full pivoting into out. False when the
    // matrix is singular or holds a non-finite value (out then holds no
    // usable inverse); true for every regular matrix.
    bool Invert(CDMatrix& out) const;
    double AbsSum() const;

private:
    double* m_data = nullptr;
    int m_rows = 0;
    int m_cols = 0;
};

}  // namespace kinra
