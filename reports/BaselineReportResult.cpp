// The result table of the static baseline report: the vector's last
// solution and where it puts the end point, seen from the start station.
#include <cmath>

#include "core/Angle.h"
#include "model/Satellite.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"

// Works in Earth-centred coordinates: the start is converted to X, Y, Z, the vector is added, and
// the sum is converted back. The start's latitude and longitude must be in radians.
BaselineGeometry ComputeBaselineGeometry(const BLH& start, double dX, double dY, double dZ) {
    BaselineGeometry g;
    XYZ s;
    s.FromBLH(start);
    g.end.FromXYZ(s + XYZ(dX, dY, dZ));
    g.heightDiffM = g.end.H - start.H;
    // The horizontal distance is measured between both ends brought to
    // their mean height.
    XYZ a, b;
    // With the start at 100 m and the end at 140 m the difference is 40, so one is raised and the
    // other lowered by 20 and both lie at 120.
    a.FromBLH(BLH(start.B, start.L, start.H + g.heightDiffM / 2));
    b.FromBLH(BLH(g.end.B, g.end.L, g.end.H - g.heightDiffM / 2));
    g.distance2DM = (b - a).Length();
    const double sB = std::sin(start.B), cB = std::cos(start.B), sL = std::sin(start.L), cL = std::cos(start.L);
    // Rotates the vector into the start point's horizon. At latitude 0 and longitude 0, north is
    // dZ, east is dY and up is dX.
    g.local.X = cB * dZ - (cL * sB * dX + sL * sB * dY);
    g.local.Y = cL * dY - sL * dX;
    g.local.Z = cL * cB * dX + sL * cB * dY + sB * dZ;
    RAE rae;
    rae.Set(g.local);
    g.azimuthRad = rae.azimuth;
    g.elevationRad = rae.elevation;
    return g;
}

namespace {

void Row(CHtmlReportWriter& w, const std::string& l1, const std::string& v1, const std::string& l2,
         const std::string& v2) {
    w.BeginRow(2);
    w.WriteCell(l1, 0);
    w.WriteCell(v1, 0);
    w.WriteCell(l2, 0);
    w.WriteCell(v2, 0);
    w.EndRow();
}

std::string Metres(double v) { return platform::Format("%.4lf", v); }

}  // namespace

bool CBaselineReport::WriteResultTable(CHtmlReportWriter& w, const CVector& vector, const BLH& startPosition) {
    // The size becomes an int before 1 is subtracted, so an empty list gives -1 and not a huge
    // unsigned number.
    int index = static_cast<int>(vector.GetResults().size()) - 1;
    VectorSolution s;
    if (index < 0 || !vector.GetResultRowEx(index, s)) return false;
    const BaselineGeometry g = ComputeBaselineGeometry(startPosition, s.dX, s.dY, s.dZ);
    int gps = 0, glonass = 0, bds = 0, galileo = 0;
    // The arguments run GPS, GLONASS, BeiDou, Galileo, which is not the order of the table rows;
    // all are ints, so a swap would go unnoticed.
    vector.CountSatellitesBySystem(gps, glonass, bds, galileo);

    w.BeginTable("解算结果", 2, 3);
    Row(w, "解状态", VectorSolutionTypeName(s.type), "RMS", Metres(s.rms));
    Row(w, "DX", Metres(s.dX), "位置精度PDOP(m)", Metres(s.precision3D));
    Row(w, "DY", Metres(s.dY), "水平精度HDOP(m)", Metres(s.precisionH));
    Row(w, "DZ", Metres(s.dZ), "垂直精度VDOP(m)", Metres(s.precisionV));
    Row(w, "GPS卫星", platform::Format("%d", gps), "北斗卫星", platform::Format("%d", bds));
    Row(w, "Glonass卫星", platform::Format("%d", glonass), "Galileo卫星", platform::Format("%d", galileo));
    Row(w, "方位角", FormatAngleText(g.azimuthRad, 1, 0), "高度角", FormatAngleText(g.elevationRad, 2, 0));
    Row(w, "距离", Metres(s.length), "2D距离", Metres(g.distance2DM));
    // The ratio is stored as ten times its value: 25 prints as 2.5. Dividing by 10.0 keeps the
    // decimal.
    Row(w, "高程增量(m)", Metres(g.heightDiffM), "Ratio", platform::Format("%.1lf", s.ratioX10 / 10.0));
    w.EndTable(0);
    return true;
}
