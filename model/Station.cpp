#include "model/Station.h"

#include <cmath>
#include <numbers>

#include "core/CoordSys.h"
#include "model/GeoidCache.h"
#include "model/ProjectGeodesy.h"
#include "model/StationFile.h"

VESTREL_IMPLEMENT_SERIAL(CStation, CMyObject, 4, platform::SchemaPolicy::Versionable)

namespace {

// Metres per radian of latitude or longitude, as the reports round it.
constexpr double kMetresPerRadian = 6200000.0;
// Its square, for the position error.
constexpr double kSquareMetresPerRadian = 3.8e13;

double Scaled(double error, int c) { return error * 0.5 * (c + 1); }

void GeodeticErrors(const double cov[6], int c, double errors[3], double& positionError) {
    errors[0] = Scaled(std::sqrt(cov[0]) * kMetresPerRadian, c);
    errors[1] = Scaled(std::sqrt(cov[1]) * kMetresPerRadian, c);
    errors[2] = Scaled(std::sqrt(cov[2]), c);
    positionError = std::sqrt(cov[0] * kSquareMetresPerRadian + cov[1] * kSquareMetresPerRadian + cov[2]);
}

}  // namespace

CStation::CStation() {
    SetObjectKind(kObjectTypeStation);
}

int CStation::AttachObsFile(StationFile* file) {
    SetName(file->GetMarkerName());
    m_file = file;
    file->SetStation(this);
    m_approx = m_current = file->GetPosition();
    return 1;
}

double CStation::GetAntennaHeight() const {
    return m_file ? m_file->GetAntennaHeight() : 0.0;
}

void CStation::SetPosition(double B, double L, double h) {
    m_approx = m_current = BLH(B, L, h);
}

void CStation::GetKnown(int& kind, double& k1, double& k2, double& k3) const {
    kind = m_knownKind;
    k1 = m_known[0];
    k2 = m_known[1];
    k3 = m_known[2];
}

void CStation::GetKnownRecord(int& kind, double& k1, double& s1, double& k2, double& s2, double& k3,
                              double& s3) const {
    kind = m_knownKind;
    switch (m_knownKind) {
    case kKnownNE:
    case kKnownBL:
        k1 = m_known[0];
        k2 = m_known[1];
        k3 = 0.0;
        break;
    case kKnownHeight:
        k1 = k2 = 0.0;
        k3 = m_known[2];
        break;
    case kKnownNEH:
    case kKnownBLH:
        k1 = m_known[0];
        k2 = m_known[1];
        k3 = m_known[2];
        break;
    default:
        break;
    }
    s1 = m_knownErrors[0];
    s2 = m_knownErrors[1];
    s3 = m_knownErrors[2];
}

void CStation::SetKnownRecord(int kind, double k1, double s1, double k2, double s2, double k3, double s3) {
    m_knownKind = kind;
    switch (kind) {
    case kKnownNE:
    case kKnownBL:
        m_known[0] = k1;
        m_known[1] = k2;
        break;
    case kKnownNEH:
    case kKnownBLH:
        m_known[0] = k1;
        m_known[1] = k2;
        m_known[2] = k3;
        break;
    case kKnownHeight:
        m_known[2] = k3;
        break;
    default:
        break;
    }
    m_knownErrors[0] = s1;
    m_knownErrors[1] = s2;
    m_knownErrors[2] = s3;
}

void CStation::SetFreeCovariance(const double cov[6]) {
    for (int i = 0; i < 6; ++i) m_freeCov[i] = cov[i];
}

void CStation::Set3DResult(const BLH& position, const double cov[6]) {
    m_3d = position;
    for (int i = 0; i < 6; ++i) m_3dCov[i] = cov[i];
}

void CStation::Set2DResult(const NEH& position, double varN, double varE, double covNE) {
    m_2d = position;
    m_2dCov[0] = varN;
    m_2dCov[1] = varE;
    m_2dCov[2] = covNE;
}

void CStation::GetFinalGeodetic(int c, BLH& position, double errors[3], double& positionError) const {
    position = m_current;
    GeodeticErrors(m_freeCov, c, errors, positionError);
}

bool CStation::GetGeodetic(int c, BLH& position, double errors[3], double& positionError) const {
    const int type = GetKnownType();
    if (type == kKnownHeight || type == kKnownBLH) {
        position = BLH(m_known[0], m_known[1], m_known[2]);
        return true;
    }
    position = m_3d;
    GeodeticErrors(m_3dCov, c, errors, positionError);
    return false;
}

bool CStation::Get3DResultGrid(int c, NEH& grid, double errors[3], double& positionError) const {
    BLH position;
    const bool known = GetGeodetic(c, position, errors, positionError);
    grid.GeodeticToGrid(position.B, position.L, position.H);
    return known;
}

bool CStation::Get2DResult(int c, double& N, double& E, double& errorN, double& errorE, double& positionError,
                           double& semiMajor, double& semiMinor, double& orientation) const {
    const int type = GetKnownType();
    if (type == kKnownNE || type == kKnownNEH) {
        N = m_known[0];
        E = m_known[1];
        return true;
    }
    N = m_2d.N;
    E = m_2d.E;
    errorN = Scaled(std::sqrt(m_2dCov[0]), c);
    errorE = Scaled(std::sqrt(m_2dCov[1]), c);
    positionError = std::sqrt(m_2dCov[0] + m_2dCov[1]);
    ErrorEllipse(m_2dCov[0], m_2dCov[1], m_2dCov[2], semiMajor, semiMinor, orientation);
    return false;
}

bool CStation::Get2DResultGeodetic(int c, BLH& position, double errors[3], double& positionError) const {
    position.GridToGeodetic(m_2d);
    const int type = GetKnownType();
    if (type == kKnownNE || type == kKnownNEH) {
        errors[0] = errors[1] = errors[2] = 0.0;
        positionError = 0.0;
        return true;
    }
    errors[0] = Scaled(std::sqrt(m_2dCov[0]), c);
    errors[1] = Scaled(std::sqrt(m_2dCov[1]), c);
    errors[2] = Scaled(std::sqrt(m_2dCov[3]), c);
    positionError = std::sqrt(m_2dCov[0] + m_2dCov[1]);
    return false;
}

bool CStation::GetFittedHeight(double& H, double& error) const {
    const int type = GetKnownType();
    if (type == kKnownNEH || type == kKnownHeight || type == kKnownBLH) {
        H = m_known[2];
        return true;
    }
    H = m_fittedHeight;
    error = m_fittedHeightError;
    return false;
}

bool CStation::ComputeGridCoordinates(const ProjectGeodesy* project, double& B, double& L, double& h, double& N,
                                      double& E, double& H) const {
    if (m_role == kStationRover || !m_file || !project) return false;

    const COORDSYS_PARAM wgs84 = project->GetWgs84CoordSys();
    const LocalCoordSysRestorer restoreLocal(project->GetLocalCoordSys());
    const std::string geoidPath = project->GetGeoidFilePath();
    const int type = GetKnownType();
    const bool knownGeodetic = type == kKnownHeight || type == kKnownBLH;

    BLH P = knownGeodetic ? BLH(m_known[0], m_known[1], m_known[2]) : m_approx;
    P.H -= GetAntennaHeight();

    SetCoordinateSystem(wgs84);
    XYZ X;
    X.FromBLH(P);

    SetCoordinateSystem(project->GetLocalCoordSys());
    X.SevenParamTransform(project->GetDatum());
    BLH Q(X);
    double reduced = P.H;
    if (ReduceToGeoid(geoidPath, P.B, P.L, reduced)) Q.H = reduced;

    NEH G;
    G.GeodeticToGrid(Q.B, Q.L, Q.H);
    if (project->IsHeightFitted()) G.H = m_fittedHeight;
    if (project->Is2DAdjusted()) {
        G.N = m_2d.N;
        G.E = m_2d.E;
    }
    if (type == kKnownNE) {
        G.N = m_known[0];
        G.E = m_known[1];
    } else if (type == kKnownNEH) {
        G.Set(m_known[0], m_known[1], m_known[2]);
    } else if (type == kKnownHeight) {
        G.H = m_known[2];
    }
    N = G.N;
    E = G.E;
    H = G.H;

    SetCoordinateSystem(wgs84);
    BLH R;
    R.GridToGeodetic(G);

    BLH S;
    if (m_inAdjustment) {
        double errors[3] = {};
        double positionError = 0.0;
        const int c = project->GetConfidenceIndex();
        if (project->Is3DAdjusted())
            GetGeodetic(c, S, errors, positionError);
        else
            GetFinalGeodetic(c, S, errors, positionError);
    }

    BLH out;
    if (knownGeodetic)
        out = BLH(m_known[0], m_known[1], m_known[2]);
    else if (project->Is2DAdjusted())
        out = R;
    else if (m_inAdjustment)
        out = S;
    else
        out = m_approx;
    B = out.B;
    L = out.L;
    h = out.H;

    // u is minus the undulation at P (0 outside the grid or without one).
    double u = 0.0;
    ReduceToGeoid(geoidPath, P.B, P.L, u);
    if (project->Is2DAdjusted())
        h -= u;
    else if (project->Is3DAdjusted())
        H += u;

    return project->IsFreeAdjusted() && m_inAdjustment;
}

int CStation::GetObjectType() const { return kObjectTypeStation; }

bool CStation::GetMapExtent(int, MapExtent* extent) {
    extent->valid = 1;
    extent->minNorth = extent->maxNorth = m_current.B;
    extent->minEast = extent->maxEast = m_current.L;
    return true;
}

void CStation::UpdateScreenPos(MapTransform t) {
    m_screenX = t.screenX + static_cast<int32_t>(std::trunc((m_current.L - t.originEast) * t.scale));
    m_screenY = t.screenY - static_cast<int32_t>(std::trunc((m_current.B - t.originNorth) * t.scale));
}

int CStation::IsDrawnFor(MapDrawFlags flags) const { return IsDrawnForClass(flags, kDrawStations); }

void ErrorEllipse(double varN, double varE, double covNE, double& semiMajor, double& semiMinor,
                  double& orientation) {
    // The principal axes of the covariance. The tangent forms of the axes
    // (varN + cov·tan φ) break down when the covariance is 0 or the two
    // variances are equal, which are the commonest cases.
    double t = std::atan2(2 * covNE, varN - varE);
    if (t < 0) t += 2 * std::numbers::pi;
    orientation = t / 2;
    const double mean = (varN + varE) / 2;
    const double radius = std::hypot((varN - varE) / 2, covNE);
    const double major = mean + radius;
    const double minor = mean - radius;
    semiMajor = major < 0 ? 0.0 : std::sqrt(major);
    semiMinor = minor < 0 ? 0.0 : std::sqrt(minor);
}
