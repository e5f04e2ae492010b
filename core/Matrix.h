// Dense row-major matrices and vectors of doubles for the normal equations
// of adjustments and transformation solvers. Results are new objects; the
// compound operators work in place. Failures throw a plain int:
// 30 a matrix shape or index error, or a (near-)singular matrix to invert;
// 40 a vector size or index error; 10 an allocation failure.
#pragma once

#include <cstddef>
#include <vector>

inline constexpr int kMatrixError = 30;
inline constexpr int kVectorError = 40;
inline constexpr int kMemoryError = 10;

[[noreturn]] void ThrowMathError(int code);

class WMath {};

class VECTOR;

class MATRIX : public WMath {
public:
    MATRIX() = default;
    MATRIX(int rows, int columns);                  // zero-filled; 30 when either is below 1
    MATRIX(const MATRIX& other);                    // 30 for an empty source
    MATRIX(MATRIX&& other) noexcept;
    virtual ~MATRIX() = default;
    MATRIX& operator=(const MATRIX& other);
    MATRIX& operator=(MATRIX&& other) noexcept;

    // Same shape with elements: contents kept; otherwise new zero elements.
    void Resize(int rows, int columns);
    void Clear();
    void GetSize(int& rows, int& columns) const;
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }

    // The row's first element; the column index is the caller's to keep in range.
    double* operator[](int row);
    const double* operator[](int row) const;

    void Fill(double value);
    void SetIdentity();                             // square only
    // A column (size × 1) or a row (1 × size) from the vector.
    void SetFromVector(const VECTOR& v);
    void InsertRow(int k);                          // a zero row at k, 0 <= k <= rows
    void InsertColumn(int k);
    void RemoveRow(int k);                          // no element left: 0 × 0
    void RemoveColumn(int k);

    MATRIX operator+(const MATRIX& o) const;
    MATRIX operator-(const MATRIX& o) const;
    MATRIX operator*(const MATRIX& o) const;        // each element summed over k in order
    MATRIX AddScalar(double s) const;
    MATRIX MultiplyScalar(double s) const;
    MATRIX operator+(double s) const { return AddScalar(s); }
    MATRIX operator*(double s) const { return MultiplyScalar(s); }
    MATRIX Transpose() const;
    MATRIX Negate() const;
    MATRIX operator-() const { return Negate(); }
    MATRIX& operator+=(const MATRIX& o);
    MATRIX& operator-=(const MATRIX& o);
    MATRIX& operator+=(double s);
    MATRIX& operator*=(double s);

    double Trace() const;
    double AbsSum() const;
    // Gauss-Jordan with full pivoting; 30 when a pivot is zero or lost in
    // rounding against the size of its row.
    MATRIX Inverse() const;
    // In-place inverse of a symmetric positive definite matrix: 1 done, 0 when
    // a pivot is zero, not finite or negligible (the matrix is then spoilt).
    int InvertSymmetric();
    double Determinant() const;                     // 0 for a singular matrix
    // L with L·Lᵀ = this; ok = 0 and the identity when not positive definite.
    MATRIX Cholesky(int& ok) const;

private:
    void Allocate(int rows, int columns);           // shape and zero elements, any size
    void RequireSameShape(const MATRIX& o) const;
    void RequireSquare() const;
    double& At(int r, int c) { return m_elements[static_cast<size_t>(r) * m_columns + c]; }
    double At(int r, int c) const { return m_elements[static_cast<size_t>(r) * m_columns + c]; }

    std::vector<double> m_elements;
    int m_rows = 0;
    int m_columns = 0;
};

class VECTOR : public WMath {
public:
    VECTOR() = default;
    explicit VECTOR(int n);                         // n zeroes; 40 when n < 0
    VECTOR(int n, double x);                        // 40 when n < 1
    VECTOR(const VECTOR& other);
    VECTOR(VECTOR&&) noexcept = default;
    virtual ~VECTOR() = default;
    VECTOR& operator=(const VECTOR& other);
    VECTOR& operator=(VECTOR&&) noexcept = default;

    void Resize(int n);                             // keeps the first values, new ones 0
    void Clear();
    int Size() const { return static_cast<int>(m_elements.size()); }
    void SetFromMatrix(const MATRIX& m);            // a single column or a single row
    void Fill(double value);
    double& operator[](int i);
    double operator[](int i) const;

    // Element by element (so * is not the scalar product).
    VECTOR operator+(const VECTOR& o) const;
    VECTOR operator-(const VECTOR& o) const;
    VECTOR operator*(const VECTOR& o) const;
    VECTOR operator/(const VECTOR& o) const;
    VECTOR operator+(double s) const;
    VECTOR operator-(double s) const;
    VECTOR operator*(double s) const;
    VECTOR operator/(double s) const;
    VECTOR& operator+=(const VECTOR& o);
    VECTOR& operator-=(const VECTOR& o);
    VECTOR& operator+=(double s);
    VECTOR& operator-=(double s);
    VECTOR& operator*=(double s);
    VECTOR& operator/=(double s);
    VECTOR Negate() const;
    VECTOR operator-() const { return Negate(); }
    double Sum() const;

    void InsertAt(int k);                           // 0.0 at k, 0 <= k <= size
    void RemoveAt(int k);

    static double Dot(const VECTOR& a, const VECTOR& b);
    static VECTOR Concat(const VECTOR& a, const VECTOR& b);
    static VECTOR Concat(const VECTOR* list, int count);
    static VECTOR MultiplyMatrixVector(const MATRIX& m, const VECTOR& v);   // m·v
    static VECTOR MultiplyVectorMatrix(const VECTOR& v, const MATRIX& m);   // vᵀ·m

private:
    template <class Op> VECTOR Zip(const VECTOR& o, Op op) const;
    template <class Op> VECTOR Map(Op op) const;
    void RequireElements() const;

    std::vector<double> m_elements;
};
