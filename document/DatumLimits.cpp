#include "document/DatumLimits.h"

#include <cmath>

#include "core/Angle.h"
#include "platform/Text.h"

namespace {

// Real Earth ellipsoids have a of 6377 to 6379 km and 1/f of 293 to 300;
// local systems enlarge a by the height of their projection plane.
constexpr double kMinSemiMajorAxisM = 6000000.0;
constexpr double kMaxSemiMajorAxisM = 7000000.0;
constexpr double kMinInverseFlattening = 100.0;
constexpr double kMaxInverseFlattening = 1000.0;
// Central scale factors lie near 1 (0.9996 for UTM).
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 1.5;
// False origins hold a few thousand kilometres, zone prefixes included
// (39500000 m for a Gauss-Krüger zone 39 easting).
constexpr double kMaxFalseOriginM = 1e9;
constexpr double kMaxProjectionHeightM = 100000.0;
constexpr int kLastProjectionType = 33;
constexpr int kUtmProjection = 2;

std::string Value(double v) { return platform::Format("%.10g", v); }

std::string Fault(const TORVIN_DATUM& d, const char* what, const std::string& value, const char* limits) {
    return platform::Format("坐标系“%s”的%s %s 超出范围 (%s)", d.name.c_str(), what, value.c_str(), limits);
}

bool Within(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

std::string DatumValueFault(const TORVIN_DATUM& d) {
    if (!Within(d.semiMajorAxis, kMinSemiMajorAxisM, kMaxSemiMajorAxisM))
        return Fault(d, "椭球长半轴", Value(d.semiMajorAxis), "6000000 到 7000000 米");
    if (d.inverseFlattening != 0.0 && !Within(d.inverseFlattening, kMinInverseFlattening, kMaxInverseFlattening))
        return Fault(d, "扁率倒数", Value(d.inverseFlattening), "0 (圆球) 或 100 到 1000");
    if (d.projectionType < 0 || d.projectionType > kLastProjectionType)
        return Fault(d, "投影类型", platform::Format("%d", d.projectionType), "0 到 33");
    if (!Within(d.scale, kMinScale, kMaxScale))
        return Fault(d, "中央子午线尺度比", Value(d.scale), "0.5 到 1.5");
    if (d.projectionType == kUtmProjection && (d.utmZone < 1 || d.utmZone > 60))
        return Fault(d, "UTM 投影带号", platform::Format("%d", d.utmZone), "1 到 60");
    if (!Within(d.falseNorthing, -kMaxFalseOriginM, kMaxFalseOriginM))
        return Fault(d, "北向加常数", Value(d.falseNorthing), "绝对值不大于 1000000000 米");
    if (!Within(d.falseEasting, -kMaxFalseOriginM, kMaxFalseOriginM))
        return Fault(d, "东向加常数", Value(d.falseEasting), "绝对值不大于 1000000000 米");
    if (!Within(d.projectionHeight, -kMaxProjectionHeightM, kMaxProjectionHeightM))
        return Fault(d, "投影面高程", Value(d.projectionHeight), "绝对值不大于 100000 米");
    // Angle texts that do not read are the editors' to report; the library
    // reads them as 0.
    LATITUDE latitude;
    if (latitude.TryParse(d.originLatitudeText.c_str()) && std::fabs(latitude.Value()) > kPi / 2 + 1e-12)
        return Fault(d, "原点纬度", d.originLatitudeText.Str(), "-90° 到 90°");
    LONGITUDE meridian;
    if (meridian.TryParse(d.centralMeridianText.c_str()) && std::fabs(meridian.Value()) > 2 * kPi + 1e-12)
        return Fault(d, "中央子午线", d.centralMeridianText.Str(), "-360° 到 360°");
    return {};
}
