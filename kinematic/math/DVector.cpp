#include "math/DVector.h"

#include "math/DMatrix.h"
#include "math/MathError.h"

namespace kinra {
namespace {

void Require(bool ok)
{
    if (!ok)
        ThrowMathError(kVectorError);
}

}  // namespace

CDVector::CDVector(double* buffer, const CDVector& source) : m_data(buffer), m_count(source.m_count)
{
    for (int i = 0; i < m_count; ++i)
        m_data[i] = source.m_data[i];
}

CDVector::CDVector(double* buffer, int count)
{
    Require(count >= 0);
    m_data = buffer;
    m_count = count;
    for (int i = 0; i < count; ++i)
        m_data[i] = 0.0;
}

CDVector::CDVector(double* buffer, int count, double value)
{
    Require(count > 0);
    m_data = buffer;
    m_count = count;
    for (int i = 0; i < count; ++i)
        m_data[i] = value;
}

CDVector::~CDVector()
{
    Detach();
}

void CDVector::SetBuffer(double* p)
{
    m_data = p;
    m_count = 0;
}

void CDVector::Detach()
{
    m_data = nullptr;
    m_count = 0;
}

void CDVector::CopyFrom(const CDVector& source)
{
    Require(m_data != nullptr);
    m_count = source.m_count;
    for (int i = 0; i < m_count; ++i)
        m_data[i] = source.m_data[i];
}

void CDVector::CopyFromMatrix(const CDMatrix& m)
{
    Require(m_count > 0 && m_data != nullptr);
    if (m.Rows() == m_count && m.Cols() == 1) {
        for (int i = 0; i < m_count; ++i)
            m_data[i] = m.At(i, 0);
    } else if (m.Rows() == 1 && m.Cols() == m_count) {
        for (int i = 0; i < m_count; ++i)
            m_data[i] = m.At(0, i);
    } else {
        ThrowMathError(kVectorError);
    }
}

void CDVector::Fill(double value)
{
    Require(m_count > 0 && m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        m_data[i] = value;
}

void CDVector::Scale(double f)
{
    Require(m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        m_data[i] *= f;
}

void CDVector::Add(const CDVector& v)
{
    Require(v.m_count == m_count);
    for (int i = 0; i < m_count; ++i)
        m_data[i] += v.m_data[i];
}

void CDVector::AddScalar(double x)
{
    Require(m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        m_data[i] += x;
}

void CDVector::AddArray(const double* p)
{
    for (int i = 0; i < m_count; ++i)
        m_data[i] += p[i];
}

void CDVector::Sub(const CDVector& v)
{
    Require(v.m_count == m_count);
    for (int i = 0; i < m_count; ++i)
        m_data[i] -= v.m_data[i];
}

void CDVector::SubScalar(double x)
{
    Require(m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        m_data[i] -= x;
}

void CDVector::DivScalar(double x)
{
    Require(m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        m_data[i] /= x;
}

void CDVector::SetDifference(const CDVector& a, const CDVector& b)
{
    Require(a.m_count == b.m_count && m_data != nullptr);
    m_count = a.m_count;
    for (int i = 0; i < m_count; ++i)
        m_data[i] = a.m_data[i] - b.m_data[i];
}

void CDVector::Subtract(const CDVector& v, double* out) const
{
    Require(v.m_count == m_count && m_data != nullptr);
    for (int i = 0; i < m_count; ++i)
        out[i] = m_data[i] - v.m_data[i];
}

void CDVector::SetProduct(const CDMatrix& m, const CDVector& v)
{
    Require(m.Cols() == v.m_count && m.Rows() == m_count);
    for (int i = 0; i < m_count; ++i) {
        double sum = 0.0;
        for (int j = 0; j < v.m_count; ++j)
            sum += m.At(i, j) * v.m_data[j];
        m_data[i] = sum;
    }
}

void CDVector::SetTransposedProduct(const CDVector& v, const CDMatrix& m)
{
    Require(m.Rows() == v.m_count && m.Cols() == m_count);
    for (int i = 0; i < m_count; ++i) {
        double sum = 0.0;
        for (int j = 0; j < v.m_count; ++j)
            sum += m.At(j, i) * v.m_data[j];
        m_data[i] = sum;
    }
}

void CDVector::InsertAt(int i)
{
    for (int k = m_count; k > i; --k)
        m_data[k] = m_data[k - 1];
    m_data[i] = 0.0;
    ++m_count;
}

void CDVector::RemoveAt(int i)
{
    DebugCheck(m_count > 0);
    // An empty vector has nothing to remove; leave it as it is rather than
    // let the count go negative.
    if (m_count <= 0)
        return;
    for (int k = i; k + 1 < m_count; ++k)
        m_data[k] = m_data[k + 1];
    --m_count;
}

void CDVector::Resize(int n, bool zero)
{
    Require(n >= 0 && m_data != nullptr);
    if (n == m_count && !zero)
        return;
    // The kept elements already lie in place; only the new tail (or, with
    // zero, everything) needs clearing.
    const int from = zero ? 0 : (m_count < n ? m_count : n);
    for (int k = from; k < n; ++k)
        m_data[k] = 0.0;
    m_count = n;
}

double CDVector::Sum() const
{
    double sum = 0.0;
    for (int i = 0; i < m_count; ++i)
        sum += m_data[i];
    return sum;
}

double VectorDot(const CDVector& a, const CDVector& b)
{
    if (a.Count() != b.Count())
        ThrowMathError(kVectorError);
    double sum = 0.0;
    for (int i = 0; i < a.Count(); ++i)
        sum += a[i] * b[i];
    return sum;
}

}  // namespace kinra
