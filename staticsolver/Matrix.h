// The static solver's own dense matrix and vector of doubles, used by its
// least-squares steps. Size and index errors and allocation failures are
// thrown as ints, which the solve catches:
//   30 matrix size or index error (also a singular matrix in Inverse),
//   40 vector size or index error, 10 memory could not be allocated.
#pragma once

namespace basalt {

inline constexpr int kMatrixSizeError = 30;
inline constexpr int kVectorSizeError = 40;
inline constexpr int kOutOfMemory = 10;

/// Dense row-major matrix.
class MATRIX {
public:
    MATRIX() = default;
    /// Throws 30 when either size is below 1, 10 when the buffer cannot be had.
    MATRIX(int rows, int cols);
    MATRIX(const MATRIX& other);
    MATRIX& operator=(const MATRIX& other);
    virtual ~MATRIX();

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }

    void Fill(double value);
    /// Row pointer; throws 30 unless 0 <= row < Rows().
    double* operator[](int row);
    const double* operator[](int row) const;
    /// A different shape drops the elements (zero-filled); the same shape
    /// keeps them. Throws 30 for a negative size.
    void Resize(int rows, int cols);
    /// out := inverse of this by Gauss-Jordan elimination with full pivoting.
    /// Throws 30 when the matrix is not square or a pivot is zero or not
    /// finite (a singular matrix is never handed back as a result).
    MATRIX& Inverse(MATRIX& out) const;

private:
    void Allocate(int rows, int cols);
    void Release();
    void InvertInPlace();

    double* m_data = nullptr;
    int m_rows = 0;
    int m_cols = 0;
};

/// Dense vector.
class VECTOR {
public:
    VECTOR() = default;
    /// Throws 40 for n < 0; n = 0 is an empty vector.
    explicit VECTOR(int n);
    VECTOR(const VECTOR& other);
    VECTOR& operator=(const VECTOR& other);
    virtual ~VECTOR();

    int Count() const { return m_count; }
    /// Throws 40 without elements.
    void Fill(double value);
    /// Pointer to element i; throws 40 unless 0 <= i < Count().
    double* operator[](int i);
    const double* operator[](int i) const;
    /// Keeps the first min(old, n) elements and zeroes the rest; n < 1 empties.
    void Resize(int n);
    /// Element-wise product; throws 40 when the counts differ.
    VECTOR ElementProduct(const VECTOR& other) const;

private:
    double* m_data = nullptr;
    int m_count = 0;
};

/// m v; throws 40 when the columns of m differ from the count of v.
VECTOR Multiply(const MATRIX& m, const VECTOR& v);

/// Adds one weighted observation to normal equations: N += row^T w row and
/// b += row^T w v over the first `count` unknowns. With extraIndex >= 0 the
/// unknown k = extraIndex + count carries coefficient c as well; nothing more
/// is added when k lies beyond the last column. Throws 30 when the design row
/// or k does not fit the matrix, 40 when it does not fit b.
void AccumulateNormals(MATRIX& N, VECTOR& b, int count, double w, double v, int extraIndex, double c,
                       const double* row);

}  // namespace basalt
