#include "model/Vector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/Statistics.h"
#include "model/LineEndFile.h"
#include "model/Station.h"

VESTREL_IMPLEMENT_SERIAL(CVector, CMyLine, 3, platform::SchemaPolicy::Versionable)

namespace {

// Process-wide by design: the document sets them from its processing
// settings; read while vectors are listed, drawn and adjusted.
std::atomic<double> g_minRatio{1.5};
std::atomic<double> g_maxRms{0.15};

// Square metres per square radian of the 3D sigma of an adjusted vector.
constexpr double kSquareMetresPerRadian = 3.83e13;
// The smallest variance scale a covariance gets, so an almost perfect rms
// does not make the vector infinitely precise.
constexpr double kMinVarianceScale = 0.001;

double Norm(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

XYZ EcefOf(const CStation* station) {
    XYZ p;
    p.FromBLH(station->GetPosition());
    return p;
}

}  // namespace

void SetVectorAcceptance(double minRatio, double maxRms) {
    g_minRatio = minRatio;
    g_maxRms = maxRms;
}

std::string VectorSolutionTypeName(int type) {
    switch (type) {
    case kVectorAutomatic: return "自动";
    case kVectorTripleDiff: return "三差解";
    case kVectorFloat: return "浮动";
    case kVectorFixed: return "固定";
    default: return "未定义";
    }
}

CVector::CVector() : m_report(std::make_unique<tag_BaselineReport>()) {
    std::memset(m_report.get(), 0, sizeof(tag_BaselineReport));
    SetObjectKind(kObjectTypeVector);
    SetChosenSolutionFlag(0);
    SetChosenSolutionType(-1);
}

CVector::~CVector() = default;

int CVector::GetObjectType() const { return kObjectTypeVector; }

int CVector::IsDrawnFor(MapDrawFlags flags) const { return IsDrawnForClass(flags, kDrawVectors); }

const tag_ServerResult* CVector::SelectRow(int index) const {
    if (m_results.empty()) return nullptr;
    if (index >= 0) return index < static_cast<int>(m_results.size()) ? &m_results[static_cast<size_t>(index)] : nullptr;
    const int chosen = GetChosenSolutionFlag();
    if (chosen != 0)
        for (const tag_ServerResult& row : m_results)
            if (row.solutionType == chosen) return &row;
    return &m_results.back();
}

bool CVector::GetResultRow(int& index, int& ratioX10, double& rms, double& precision3D, double& dX, double& dY,
                           double& dZ, double& length) const {
    VectorSolution s;
    if (!GetResultRowEx(index, s)) return false;
    ratioX10 = s.ratioX10;
    rms = s.rms;
    precision3D = s.precision3D;
    dX = s.dX;
    dY = s.dY;
    dZ = s.dZ;
    length = s.length;
    return true;
}

bool CVector::GetResultRowEx(int& index, VectorSolution& out) const {
    const tag_ServerResult* row = SelectRow(index);
    if (!row) return false;
    const double* p = row->varXyz;
    out.type = index = row->solutionType;
    out.ratioX10 = row->ratioX10;
    out.rms = row->rmsM;
    out.precision3D = Norm(p[0], p[1], p[2]);
    out.precisionH = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    out.precisionV = std::abs(p[2]);
    out.dX = row->dXyzM[0];
    out.dY = row->dXyzM[1];
    out.dZ = row->dXyzM[2];
    out.length = Norm(out.dX, out.dY, out.dZ);
    return true;
}

bool CVector::GetResultRowCovariance(int& index, int& ratioX10, double& rms, double& dX, double& dY, double& dZ,
                                     MATRIX& cov) const {
    const tag_ServerResult* row = SelectRow(index);
    if (!row) return false;
    index = row->solutionType;
    ratioX10 = row->ratioX10;
    rms = row->rmsM;
    dX = row->dXyzM[0];
    dY = row->dXyzM[1];
    dZ = row->dXyzM[2];
    const double v = std::max(rms * rms, kMinVarianceScale);
    const double p1 = row->varXyz[0], p2 = row->varXyz[1], p3 = row->varXyz[2];
    const double p4 = row->covXY, p5 = row->covYZ, p6 = row->covXZ;
    const double m[3][3] = {{p1, p4, p6}, {p4, p2, p5}, {p6, p5, p3}};
    cov.Resize(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cov[i][j] = v * m[i][j];
    return true;
}

bool CVector::IsAccepted() const {
    int ratioX10 = 0;
    double rms = 0, dX = 0, dY = 0, dZ = 0, length = 0;
    return IsResultAccepted(ratioX10, rms, dX, dY, dZ, length);
}

bool CVector::IsResultAccepted(int& ratioX10, double& rms, double& dX, double& dY, double& dZ,
                               double& length) const {
    int type = -1;
    double precision = 0;
    if (!GetResultRow(type, ratioX10, rms, precision, dX, dY, dZ, length)) return false;
    if (GetChosenSolutionFlag() != 0) return GetChosenSolutionType() == type;
    if (10.0 * g_minRatio > ratioX10) return false;
    return rms <= g_maxRms;
}

bool CVector::IsResultRowAccepted(double& rms, double& dX, double& dY, double& dZ, MATRIX& cov) const {
    int type = -1, ratioX10 = 0;
    if (!GetResultRowCovariance(type, ratioX10, rms, dX, dY, dZ, cov)) return false;
    if (GetChosenSolutionFlag() != 0) return GetChosenSolutionType() == type;
    return !(10.0 * g_minRatio > ratioX10 && rms > g_maxRms);
}

bool CVector::IsUsable() const { return IsShown() && IsAccepted(); }

const CStation* CVector::StartStation() const { return GetStartFile() ? GetStartFile()->GetStation() : nullptr; }
const CStation* CVector::EndStation() const { return GetEndFile() ? GetEndFile()->GetStation() : nullptr; }

bool CVector::EndsFixed() const {
    const CStation* a = StartStation();
    const CStation* b = EndStation();
    return a && b && a->IsFixed() && b->IsFixed();
}

bool CVector::IsUsableWithKnownEnds() const { return IsUsable() && m_freeAdjusted && EndsFixed(); }

bool CVector::IsUsableWithKnownEnds2D() const { return IsUsable() && m_adjusted2D && EndsFixed(); }

bool CVector::GetCovariance(const AdjustmentFigures& figures, double misfit[3], double normalized[3]) const {
    if (!IsShown() || !IsAccepted() || !m_freeAdjusted || !EndsFixed()) return false;
    double rms = 0, d[3] = {};
    MATRIX c(3, 3);
    IsResultRowAccepted(rms, d[0], d[1], d[2], c);
    const XYZ a = EcefOf(StartStation()), b = EcefOf(EndStation());
    const double between[3] = {b.X - a.X, b.Y - a.Y, b.Z - a.Z};
    for (int i = 0; i < 3; ++i) misfit[i] = between[i] - d[i];
    const double k = StudentT975(figures.degreesOfFreedom) * figures.testFactor;
    for (int i = 0; i < 3; ++i)
        normalized[i] = figures.degreesOfFreedom != 0 ? misfit[i] / (std::sqrt(c[i][i]) * figures.sigma0 * k) : 0.0;
    return true;
}

void CVector::GetAdjusted2D(double& dN, double& dE, double& distance, double& sigmaN, double& sigmaE,
                            double& sigmaH, int& relativePrecision) const {
    const CStation* a = StartStation();
    const CStation* b = EndStation();
    double na = 0, ea = 0, nb = 0, eb = 0, varNa = 0, varEa = 0, varNb = 0, varEb = 0;
    if (a) a->Get2DAdjusted(na, ea, varNa, varEa);
    if (b) b->Get2DAdjusted(nb, eb, varNb, varEb);
    dN = nb - na;
    dE = eb - ea;
    distance = std::sqrt(dN * dN + dE * dE);
    const auto combined = [](double s, double cross) {
        double c = s - 2.0 * cross;
        if (c < 0) c = s < 0 ? 0.0 : s;
        return c;
    };
    const double cN = combined(varNa + varNb, m_cov2D[0]);
    const double cE = combined(varEa + varEb, m_cov2D[2]);
    sigmaN = std::sqrt(cN);
    sigmaE = std::sqrt(cE);
    sigmaH = std::sqrt(cN + cE);
    relativePrecision = sigmaH > 1e-20 ? static_cast<int>(distance / sigmaH) : 0;
}

void CVector::GetAdjusted3D(const AdjustmentFigures& figures, double d[3], double& length, double& sigma3D,
                            double misfit[3], double& lengthDifference, int& relativePrecision) const {
    const CStation* sa = StartStation();
    const CStation* sb = EndStation();
    const XYZ a = sa ? EcefOf(sa) : XYZ(), b = sb ? EcefOf(sb) : XYZ();
    d[0] = b.X - a.X;
    d[1] = b.Y - a.Y;
    d[2] = b.Z - a.Z;
    length = Norm(d[0], d[1], d[2]);
    double va[3] = {}, vb[3] = {};
    if (sa) sa->GetFreeVariances(va);
    if (sb) sb->GetFreeVariances(vb);
    const double cross[3] = {m_freeCov[0], m_freeCov[3], m_freeCov[5]};
    double t[3];
    for (int i = 0; i < 3; ++i) t[i] = std::max(vb[i] + va[i] - 2.0 * cross[i], 0.0);
    sigma3D = std::sqrt(kSquareMetresPerRadian * t[0] + kSquareMetresPerRadian * t[1] + t[2]);
    relativePrecision = sigma3D > 0.0 ? static_cast<int>(length / sigma3D) : 0;
    double normalized[3];
    GetCovariance(figures, misfit, normalized);
    int type = -1, ratioX10 = 0;
    double rms = 0, s[3] = {};
    MATRIX c(3, 3);
    if (GetResultRowCovariance(type, ratioX10, rms, s[0], s[1], s[2], c))
        lengthDifference = length - Norm(s[0], s[1], s[2]);
}

void CVector::GetScreenPoints(int& x1, int& y1, int& x2, int& y2) const {
    GetStartPoint(x1, y1);
    GetEndPoint(x2, y2);
}

void CVector::SetFreeCovariance(const double cov[6]) { std::copy(cov, cov + 6, m_freeCov); }
void CVector::SetConstrained3DCovariance(const double cov[6]) { std::copy(cov, cov + 6, m_constrainedCov); }
void CVector::Set2DCovariance(const double cov[3]) { std::copy(cov, cov + 3, m_cov2D); }
