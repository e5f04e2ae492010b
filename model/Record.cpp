#include "model/Record.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/Angle.h"
#include "model/GeoidCache.h"
#include "model/KinematicContext.h"
#include "model/MyLine.h"
#include "model/Station.h"

VESTREL_IMPLEMENT_SERIAL(CRecord, CMyObject, 4, platform::SchemaPolicy::Versionable)

namespace {

constexpr double kWeekSeconds = 604800.0;

std::string Format3(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// The geodetic position of the station that rover coordinates start from,
// raised by the rover's antenna height.
BLH RaisedBase(const CStation& station, double antennaHeight, bool knownUnlessGrid) {
    int kind = 0;
    double k1 = 0, k2 = 0, k3 = 0;
    station.GetKnown(kind, k1, k2, k3);
    const bool gridKind = kind == kKnownNE || kind == kKnownNEH;
    BLH base = (knownUnlessGrid && !gridKind) ? BLH(k1, k2, k3) : station.GetApproxPosition();
    base.H += antennaHeight;
    return base;
}

BLH Offset(const BLH& base, const XYZ& vector) {
    XYZ end;
    end.FromBLH(base);
    end += vector;
    return BLH(end);
}

}  // namespace

CRecord::CRecord(CMyObject* line) {
    SetParent(line);
    if (line) m_lineName = line->GetName();
}

int CRecord::MapSolverType(int code) {
    switch (code) {
    case 1:
    case 13:
        return kSolutionSingle;
    case 2:
        return kSolutionDiff;
    case 3:
        return kSolutionWideFix;
    case 4:
    case 6:
        return kSolutionFix;
    case 5:
    case 14:
        return kSolutionFloat;
    case 8:
        return kSolutionExtraWide;
    case 101:
        return kSolutionSmooth;
    default:
        return kSolutionNone;
    }
}

std::string CRecord::GetSolutionTypeName() const {
    switch (m_solutionType) {
    case kSolutionNone: return "NULL";
    case kSolutionSingle: return "Single";
    case kSolutionDiff: return "Diff";
    case kSolutionWideFix: return "Wide-Fix";
    case kSolutionFix: return "Fix";
    case kSolutionFloat: return "Float";
    case kSolutionIonoFix: return "Iono-Fix";
    case kSolutionExtraWide: return "Extra-Wide";
    case kSolutionStatic: return "Static";
    case kSolutionSmooth: return "Smooth";
    default: return "UNKNOWN";
    }
}

int CRecord::GetGgaQuality() const {
    switch (m_solutionType) {
    case kSolutionSingle:
    case kSolutionSmooth:
        return 1;
    case kSolutionDiff:
        return 2;
    case kSolutionWideFix:
    case kSolutionExtraWide:
        return 8;
    case kSolutionFix:
    case kSolutionIonoFix:
    case kSolutionStatic:
        return 4;
    case kSolutionFloat:
        return 5;
    default:
        return 0;
    }
}

bool CRecord::FillFromSolution(XYZ base, XYZ origin, KinematicEpochSolution s) {
    const int type = MapSolverType(static_cast<int16_t>(s.typeAndCount & 0xFFFF));
    // A refused result leaves the record as it was, so a refill of an
    // existing epoch never turns its solution into "NULL".
    if (type == kSolutionNone) return false;
    // Only a record that already holds this epoch's solution is being
    // refilled; a fresh one (second 0) takes a fix at second 0 of the week.
    const bool holdsEpoch = m_solutionType != kSolutionNone && std::fabs(m_second - s.secondOfWeek) < 1e-20;
    m_solutionType = type;
    m_hidden = 0;
    if (holdsEpoch && type == kSolutionFix) return false;

    m_rms = s.rms;
    m_pdop = s.pdop;
    m_week = s.week;
    m_satelliteCount = static_cast<int16_t>(static_cast<uint32_t>(s.typeAndCount) >> 16);
    m_second = s.secondOfWeek;
    m_entryCount = s.entryCount;
    for (int i = 0; i < kMaxEpochSatellites; ++i) {
        m_satIds[i] = s.satelliteIds[i];
        m_signal[0][i] = s.signalStrength[0][i];
        m_signal[1][i] = s.signalStrength[1][i];
        m_elevation[i] = s.elevations[i];
        m_azimuth[i] = s.azimuths[i];
    }
    for (int list = 0; list < 3; ++list) {
        const int count = s.usedCounts[list];
        if (count >= 1 && count <= kMaxEpochSatellites) {
            m_usedCounts[list] = count;
            for (int i = 0; i < count; ++i) m_usedLists[list][i] = s.usedLists[list][i];
        } else {
            m_usedCounts[list] = 0;
        }
    }
    XYZ rover;
    rover.FromBLH(BLH(s.latitude, s.longitude, s.height));
    m_vector = rover - base;
    m_position.FromXYZ(origin + m_vector);
    for (int i = 0; i < 3; ++i) m_speed[i] = s.speed[i];
    return true;
}

void CRecord::Assign(const CRecord& o) {
    m_hidden = o.m_hidden;
    SetParent(o.GetParent());
    m_solutionType = o.m_solutionType;
    for (int list = 0; list < 3; ++list) {
        m_usedCounts[list] = o.m_usedCounts[list];
        for (int i = 0; i < kMaxEpochSatellites; ++i) m_usedLists[list][i] = o.m_usedLists[list][i];
    }
    for (int i = 0; i < kMaxEpochSatellites; ++i) m_satIds[i] = o.m_satIds[i];
    m_lineName = o.m_lineName;
    m_groupLabel = o.m_groupLabel;
    m_marker = o.m_marker;
    m_kind = o.m_kind;
    m_week = o.m_week;
    m_second = o.m_second;
    m_satelliteCount = o.m_satelliteCount;
    m_rms = o.m_rms;
    SetName(o.GetName());
    m_antennaHeight = o.m_antennaHeight;
    m_vector = o.m_vector;
    m_screenX = o.m_screenX;
    m_screenY = o.m_screenY;
}

void CRecord::Interpolate(int week, double second, BLH base, const CRecord& b, const CRecord& a) {
    Assign(b);
    m_solutionType = (b.m_solutionType == kSolutionFix && a.m_solutionType == kSolutionFix) ? kSolutionFix
                                                                                              : kSolutionSmooth;
    m_week = week;
    m_second = second;
    m_rms = (b.m_rms + a.m_rms) * 0.5;
    const double T = static_cast<double>((a.m_week - b.m_week) * 604800) + (a.m_second - b.m_second);
    const double t = static_cast<double>((week - b.m_week) * 604800) + (second - b.m_second);
    // Two neighbours at one time give no slope: the epoch takes the
    // earlier one's values rather than NaN positions and undefined speeds.
    const bool flat = T == 0;
    for (int i = 0; i < 3; ++i) {
        m_speed[i] = flat ? b.m_speed[i]
                          : static_cast<int32_t>(std::trunc((a.m_speed[i] - b.m_speed[i]) / T * t + b.m_speed[i]));
    }
    const double f = flat ? 0.0 : t / T;
    m_vector.X = (a.m_vector.X - b.m_vector.X) * f + b.m_vector.X;
    m_vector.Y = (a.m_vector.Y - b.m_vector.Y) * f + b.m_vector.Y;
    m_vector.Z = (a.m_vector.Z - b.m_vector.Z) * f + b.m_vector.Z;
    // The position of the interpolated vector, not of either neighbour:
    // photos matched to this epoch are placed with it.
    RecomputePosition(base);
}

void CRecord::ApplyGeoid(const CStation* start, const std::string& geoidPath) {
    XYZ base;
    base.FromBLH(start->GetApproxPosition());
    BLH p(base + m_vector);
    p.H -= m_antennaHeight;
    ReduceToGeoid(geoidPath, p.B, p.L, p.H);
    XYZ end;
    end.FromBLH(p);
    m_vector = end - base;
}

void CRecord::RecomputePosition(BLH base) {
    m_position = Offset(base, m_vector);
}

void CRecord::SetSmoothed(const XYZ& vector, const int32_t speedMm[3], double rms) {
    m_vector = vector;
    for (int i = 0; i < 3; ++i) m_speed[i] = speedMm[i];
    m_rms = rms;
    m_solutionType = kSolutionSmooth;
}

double CRecord::TimeTo(const CRecord& other) const {
    return static_cast<double>(other.m_week - m_week) * kWeekSeconds + (other.m_second - m_second);
}

void CRecord::GetVelocity(double& vx, double& vy, double& vz) const {
    vx = m_speed[0] / 1000.0;
    vy = m_speed[1] / 1000.0;
    vz = m_speed[2] / 1000.0;
}

void CRecord::FormatXyzSpeed(std::string& x, std::string& y, std::string& z) const {
    double vx = 0, vy = 0, vz = 0;
    GetVelocity(vx, vy, vz);
    x = Format3("%10.3f", vx);
    y = Format3("%10.3f", vy);
    z = Format3("%10.3f", vz);
}

void LocalVelocity(double B, double L, double vx, double vy, double vz, double& north, double& east, double& up,
                   double& horizontal) {
    const double sB = std::sin(B), cB = std::cos(B), sL = std::sin(L), cL = std::cos(L);
    north = -sB * cL * vx - sB * sL * vy + cB * vz;
    east = -sL * vx + cL * vy;
    up = cB * cL * vx + cB * sL * vy + sB * vz;
    horizontal = std::sqrt(north * north + east * east);
}

void CRecord::FormatLocalSpeed(const CStation* station, std::string& north, std::string& east, std::string& up,
                               std::string& horizontal) const {
    double B = 0, L = 0, h = 0;
    GetCoordinates(station, B, L, h, kCoordGeodetic);
    double vx = 0, vy = 0, vz = 0;
    GetVelocity(vx, vy, vz);
    double n = 0, e = 0, u = 0, hz = 0;
    LocalVelocity(B, L, vx, vy, vz, n, e, u, hz);
    north = Format3("%10.3f", n);
    east = Format3("%10.3f", e);
    up = Format3("%10.3f", u);
    horizontal = Format3("%10.3f", hz);
}

void CRecord::CountSatellitesBySystem(int& gps, int& glonass, int& bds, int& galileo) const {
    gps = glonass = bds = galileo = 0;
    const int n = m_satelliteCount < kMaxEpochSatellites ? m_satelliteCount : kMaxEpochSatellites;
    for (int i = 0; i < n; ++i) {
        const int id = m_satIds[i];
        if (id >= 1 && id <= 37)
            ++gps;
        else if (id >= 38 && id <= 61)
            ++glonass;
        else if (id >= 71 && id <= 106)
            ++galileo;
        else if (id >= 141 && id <= 203)
            ++bds;
    }
}

void CRecord::GetCoordinates(const CStation* station, double& a, double& b, double& c, int type) const {
    const double ah = station ? station->GetAntennaHeight() : 0.0;
    switch (type) {
    case kCoordGeodetic:
    case kCoordEcef: {
        BLH p;
        if (!station) {
            p.FromXYZ(m_vector);
        } else {
            p = Offset(RaisedBase(*station, ah, station->HasKnown() != 0), m_vector);
        }
        if (type == kCoordGeodetic) {
            a = p.B;
            b = p.L;
            c = p.H;
        } else {
            XYZ x;
            x.FromBLH(p);
            a = x.X;
            b = x.Y;
            c = x.Z;
        }
        return;
    }
    case kCoordGrid: {
        NEH g;
        if (!station) {
            const BLH p(m_vector);
            g.GeodeticToGrid(p.B, p.L, p.H);
        } else {
            int kind = 0;
            double k1 = 0, k2 = 0, k3 = 0;
            station->GetKnown(kind, k1, k2, k3);
            const BLH current = station->GetPosition();
            if (station->HasKnown() && (kind == kKnownNE || kind == kKnownNEH)) {
                const NEH d = GridOffsetOfXyzShift(current, m_vector);
                g.N = k1 + d.N;
                g.E = k2 + d.E;
                g.H = (kind == kKnownNEH ? k3 : current.H) + d.H + ah;
            } else {
                const BLH base = station->HasKnown() ? BLH(k1, k2, k3 + ah) : current;
                const BLH p = Offset(base, m_vector);
                g.GeodeticToGrid(p.B, p.L, p.H);
            }
        }
        a = g.N;
        b = g.E;
        c = g.H;
        return;
    }
    case kCoordLocal: {
        if (!station) {
            a = b = c = 0.0;
            return;
        }
        const XYZ neu = XyzToNeu(station->GetPosition(), m_vector);
        a = neu.X;
        b = neu.Y;
        c = neu.Z + ah;
        return;
    }
    case kCoordPolar: {
        if (!station) {
            a = b = c = 0.0;
            return;
        }
        XYZ o;
        o.FromBLH(RaisedBase(*station, ah, true));
        const XYZ neu = o.ToLocalNEU(o + m_vector);
        const double N = neu.X, E = neu.Y, U = neu.Z;
        const double range = std::sqrt(N * N + E * E + U * U);
        double azimuth = std::atan(E / N);
        if (N < 0) {
            if (E < 0)
                azimuth -= std::numbers::pi;
            else if (E > 0)
                azimuth += std::numbers::pi;
        }
        const double elevation = std::atan(U / std::sqrt(N * N + E * E));
        a = range * std::cos(elevation);
        b = azimuth;
        c = range * std::sin(elevation);
        return;
    }
    default:
        return;
    }
}

void CRecord::FormatCoordinates(const CStation* station, std::string& a, std::string& b, std::string& c,
                                int type) const {
    if (type < kCoordGeodetic || type > kCoordEcef) return;
    double x = 0, y = 0, z = 0;
    GetCoordinates(station, x, y, z, type);
    switch (type) {
    case kCoordGeodetic: {
        constexpr double kPi = 3.141592653589793;
        a = Format3("%.10f", x * 180 / kPi);
        b = Format3("%.10f", y * 180 / kPi);
        c = Format3("%10.3f", z);
        return;
    }
    case kCoordPolar:
        a = Format3("%.3f", x);
        // Azimuths west of north are negative here; the text shows them
        // as the whole-circle bearing rather than dropping the sign.
        b = FormatAngleText(y, 1, 5);
        c = Format3("%.3f", z);
        return;
    default:
        a = Format3("%.3f", x);
        b = Format3("%.3f", y);
        c = Format3("%.3f", z);
        return;
    }
}

int CRecord::GetObjectType() const { return kObjectTypeRecord; }

bool CRecord::ParentIsBaseline() const {
    return GetParent() && GetParent()->GetObjectType() == kObjectTypeBaseline;
}

int CRecord::GetLineStartTime() const {
    const auto* line = ParentIsBaseline() ? dynamic_cast<const CMyLine*>(GetParent()) : nullptr;
    return line ? line->GetStartTime() : 0;
}

int CRecord::GetLineEndTime() const {
    const auto* line = ParentIsBaseline() ? dynamic_cast<const CMyLine*>(GetParent()) : nullptr;
    return line ? line->GetEndTime() : 0;
}

void CRecord::DrawOnMap(platform::Canvas* dc, MapDrawFlags, bool highlight, CVestrelDoc* doc) {
    if (const KinematicContext* context = KinematicContextOf(doc))
        DrawRecord(dc, context->GetRouteDisplay(), highlight ? 1 : 0);
}

bool CRecord::ParentIsLine() const { return GetParent() && GetParent()->IsLine(); }

CSatellite* CRecord::GetSatellite(int index) {
    return ParentIsBaseline() ? GetParent()->GetSatellite(index) : nullptr;
}

int CRecord::GetSatelliteCount() const {
    return ParentIsBaseline() ? GetParent()->GetSatelliteCount() : 0;
}

void CRecord::DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option,
                              double& pixelsPerSecond, int& startTime) {
    if (ParentIsBaseline()) GetParent()->DrawQualityPlot(dc, rect, option, pixelsPerSecond, startTime);
}

int CRecord::NextShownSatellite(int position) {
    return ParentIsLine() ? GetParent()->NextShownSatellite(position) : 0;
}

int CRecord::PrevShownSatellite(int position) {
    return ParentIsLine() ? GetParent()->PrevShownSatellite(position) : 0;
}

int CRecord::ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) {
    return ParentIsLine() ? GetParent()->ListShownSatellites(pairs, positions) : 0;
}

void CRecord::UpdateScreenPos(MapTransform t) {
    m_screenX = t.screenX + static_cast<int32_t>(std::trunc((m_position.L - t.originEast) * t.scale));
    m_screenY = t.screenY - static_cast<int32_t>(std::trunc((m_position.B - t.originNorth) * t.scale));
}

int CRecord::HitTest(int x, int y) const {
    if (IsHidden()) return 0;
    return std::abs(x - m_screenX) + std::abs(y - m_screenY) < 6 ? 1 : 0;
}
