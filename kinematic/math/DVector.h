// A vector of doubles over storage its owner provides; it never allocates.
// Refused arguments throw the int 40 before anything changes.
#pragma once

namespace kinra {

// Common empty base of the buffer-backed vector and matrix.
class CDArrayBase {};

class CDMatrix;

class CDVector : public CDArrayBase {
public:
    CDVector() = default;
    CDVector(double* buffer, const CDVector& source);
    CDVector(double* buffer, int count);
    CDVector(double* buffer, int count, double value);
    ~CDVector();
    CDVector(const CDVector&) = delete;
    CDVector& operator=(const CDVector&) = delete;

    void SetBuffer(double* p);
    void Detach();
    int Count() const { return m_count; }
    double* Data() { return m_data; }
    const double* Data() const { return m_data; }
    double& operator[](int i) { return m_data[i]; }
    double operator[](int i) const { return m_data[i]; }

    void CopyFrom(const CDVector& source);
    void CopyFromMatrix(const CDMatrix& m);
    void Fill(double value);
    void Scale(double f);
    void Add(const CDVector& v);
    void AddScalar(double x);
    void AddArray(const double* p);
    void Sub(const CDVector& v);
    void SubScalar(double x);
    void DivScalar(double x);
    void SetDifference(const CDVector& a, const CDVector& b);
    void Subtract(const CDVector& v, double* out) const;
    // this = M * v and this = transpose(M) * v; this must not share storage
    // with an operand.
    void SetProduct(const CDMatrix& m, const CDVector& v);
    void SetTransposedProduct(const CDVector& v, const CDMatrix& m);
    // The storage must hold count + 1 elements.
    void InsertAt(int i);
    void RemoveAt(int i);
    void Resize(int n, bool zero);
    double Sum() const;

private:
    double* m_data = nullptr;
    int m_count = 0;
};

// Sum of a[i] * b[i]; throws 40 when the counts differ.
double VectorDot(const CDVector& a, const CDVector& b);

}  // namespace kinra
