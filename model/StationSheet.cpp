// The station's property sheet: the initial position, the known
// coordinates with their errors and constraint, and the result pages of
// the adjustment stages that have been run.
#include <cmath>

#include "core/CoordSys.h"
#include "model/ActiveProject.h"
#include "model/GeoidCache.h"
#include "model/ProjectGeodesy.h"
#include "model/Station.h"
#include "platform/Text.h"
#include "platform/ui/PropertySheets.h"

namespace {

constexpr int kKindXyz = 5;
// Above this many metres an error is not worth a figure.
constexpr double kErrorShownLimit = 10.0;

std::string Lat5(double r) { return BLH(r, 0, 0).LatitudeText(5); }
std::string Lon5(double r) { return BLH(0, r, 0).LongitudeText(5); }

double Root(double v) { return v < 0 ? 0.0 : std::sqrt(v); }

}  // namespace

std::array<double, 3> CStation::KnownDefaults(int kind, const ProjectGeodesy& project) const {
    const LocalCoordSysRestorer local(project.GetLocalCoordSys());
    SetCoordinateSystem(project.GetWgs84CoordSys());
    XYZ p84;
    p84.FromBLH(m_approx);
    if (kind == kKindXyz) return {p84.X, p84.Y, p84.Z};
    if (kind == kKnownBLH || kind == kKnownBL) return {m_approx.B, m_approx.L, m_approx.H};
    SetCoordinateSystem(project.GetLocalCoordSys());
    XYZ shifted = p84;
    shifted.SevenParamTransform(project.GetDatum());
    BLH q;
    q.FromXYZ(shifted);
    double height = m_approx.H;
    if (ReduceToGeoid(project.GetGeoidFilePath(), m_approx.B, m_approx.L, height)) q.H = height;
    NEH grid;
    grid.GeodeticToGrid(q.B, q.L, q.H);
    return {grid.N, grid.E, grid.H};
}

int CStation::EditProperties(CVestrelDoc*) {
    const ProjectGeodesy* project = GetActiveProjectGeodesy();
    platform::StationSheetData data;
    data.name = GetName();
    data.approx = {m_approx.B, m_approx.L, m_approx.H};
    data.knownKind = m_knownKind;
    data.known = {m_known[0], m_known[1], m_known[2]};
    data.knownErrors = {m_knownErrors[0], m_knownErrors[1], m_knownErrors[2]};
    data.constrain = m_knownActive;
    if (m_knownFromXyz && m_knownKind == kKnownBLH && project) {
        const LocalCoordSysRestorer local(project->GetLocalCoordSys());
        SetCoordinateSystem(project->GetWgs84CoordSys());
        XYZ p;
        p.FromBLH(BLH(m_known[0], m_known[1], m_known[2]));
        data.knownKind = kKindXyz;
        data.known = {p.X, p.Y, p.Z};
    }
    const int kind = GetKnownType();
    using platform::Format;
    if (project && kind != kKnownHeight && kind != kKnownBLH && project->Is3DAdjusted()) {
        const double error = Root(m_3dCov[0] * 3.8e13 + m_3dCov[1] * 3.8e13 + m_3dCov[2]);
        const bool tooLarge = error > kErrorShownLimit;
        const auto shown = [tooLarge](double v) { return tooLarge ? std::string("!.!!!!") : Format("%6.4lf", v); };
        data.results.push_back({"3D 平差结果",
                                {{"纬度", Lat5(m_3d.B)},
                                 {"经度", Lon5(m_3d.L)},
                                 {"高程", Format("%9.4lf", m_3d.H)},
                                 {"中误差(m)", shown(error)},
                                 {"精度(m)", shown(Root(m_3dCov[0]) * 6200000)},
                                 {"精度(m)", shown(Root(m_3dCov[1]) * 6200000)},
                                 {"精度(m)", shown(Root(m_3dCov[2]))}}});
    }
    if (project && kind != kKnownNE && kind != kKnownNEH && project->Is2DAdjusted()) {
        const double error = Root(m_2dCov[0] + m_2dCov[1]);
        const bool tooLarge = error > kErrorShownLimit;
        const auto shown = [tooLarge](double v) { return tooLarge ? std::string("!.!!!!") : Format("%.4lf", v); };
        data.results.push_back({"2D 平差结果",
                                {{"x(m)", Format("%.4lf", m_2d.N)},
                                 {"y(m)", Format("%.4lf", m_2d.E)},
                                 {"中误差(m)", shown(error)},
                                 {"精度(m)", shown(Root(m_2dCov[0]))},
                                 {"精度(m)", shown(Root(m_2dCov[1]))}}});
    }
    if (project && kind != kKnownNEH && kind != kKnownHeight && kind != kKnownBLH && project->IsHeightFitted()) {
        data.results.push_back({"高程拟合值",
                                {{"h(m)", Format("%.4lf", m_fittedHeight)},
                                 {"中误差(m)", m_fittedHeightError <= 100 ? Format("%.4lf", m_fittedHeightError)
                                                                          : std::string()}}});
    }
    if (project) data.defaults = [this, project](int k) { return KnownDefaults(k, *project); };

    if (!platform::RunStationSheet(data)) return 0;
    if (data.knownKind < kKnownNE || data.knownKind > kKindXyz) return -1;

    int newKind = data.knownKind;
    double values[3] = {data.known[0], data.known[1], data.known[2]};
    if (newKind == kKindXyz) {
        if (!project) return -1;
        const LocalCoordSysRestorer local(project->GetLocalCoordSys());
        SetCoordinateSystem(project->GetWgs84CoordSys());
        BLH p;
        p.FromXYZ(XYZ(values[0], values[1], values[2]));
        values[0] = p.B;
        values[1] = p.L;
        values[2] = p.H;
        newKind = kKnownBLH;
        m_knownFromXyz = 1;
    } else {
        m_knownFromXyz = 0;
    }
    SetKnownRecord(newKind, values[0], data.knownErrors[0], values[1], data.knownErrors[1], values[2],
                   data.knownErrors[2]);
    m_knownActive = data.constrain;
    BLH approx(data.approx[0], data.approx[1], data.approx[2]);
    if (m_knownActive && newKind == kKnownBLH) approx = BLH(values[0], values[1], values[2]);
    if (m_knownActive && newKind == kKnownBL) approx = BLH(values[0], values[1], data.approx[2]);
    const double change =
        std::fabs(approx.B - m_approx.B) + std::fabs(approx.L - m_approx.L) + std::fabs(approx.H - m_approx.H);
    if (project) SetCoordinateSystem(project->GetLocalCoordSys());
    if (change <= 1e-20) return 1;
    SetPosition(approx.B, approx.L, approx.H);
    return 61001;
}
