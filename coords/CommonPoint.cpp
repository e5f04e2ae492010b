#include "coords/CommonPoint.h"

#include <cstdio>
#include <cstdlib>

#include "core/Angle.h"

namespace {

double HeightOf(const std::string& text) {
    double h = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &h) != 1) h = 0.0;
    return h;
}

BLH GeodeticOf(const std::string& t1, const std::string& t2, const std::string& t3) {
    LATITUDE lat;
    LONGITUDE lon;
    return BLH(lat.Parse(t1.c_str()), lon.Parse(t2.c_str()), HeightOf(t3));
}

}  // namespace

CommonPointKind CommonPointKindOf(uint8_t code) {
    if (code == kCommonPointXYH) return kCommonPointXYH;
    if (code == kCommonPointXYZ) return kCommonPointXYZ;
    return kCommonPointBLH;
}

const char* CommonPointKindWord(uint8_t code) {
    switch (CommonPointKindOf(code)) {
    case kCommonPointXYH: return "xyH";
    case kCommonPointXYZ: return "XYZ";
    default: return "BLH";
    }
}

std::string CommonPointLogName(const std::string& name) {
    const char* ws = " \t\r\n\v\f";
    const size_t start = name.find_first_not_of(ws);
    if (start == std::string::npos) return std::string();
    const size_t end = name.find_first_of(ws, start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

NEH CommonPointGrid(uint8_t kind, const std::string& t1, const std::string& t2,
                    const std::string& t3) {
    NEH grid;
    switch (CommonPointKindOf(kind)) {
    case kCommonPointXYH:
        grid.Set(std::atof(t1.c_str()), std::atof(t2.c_str()), HeightOf(t3));
        break;
    case kCommonPointXYZ: {
        const BLH g(XYZ(std::atof(t1.c_str()), std::atof(t2.c_str()), std::atof(t3.c_str())));
        grid.GeodeticToGrid(g.B, g.L, g.H);
        break;
    }
    default: {
        const BLH g = GeodeticOf(t1, t2, t3);
        grid.GeodeticToGrid(g.B, g.L, g.H);
        break;
    }
    }
    return grid;
}

XYZ CommonPointCartesian(uint8_t kind, const std::string& t1, const std::string& t2,
                         const std::string& t3) {
    XYZ p;
    switch (CommonPointKindOf(kind)) {
    case kCommonPointXYH: {
        BLH g;
        g.GridToGeodetic(NEH(std::atof(t1.c_str()), std::atof(t2.c_str()), HeightOf(t3)));
        p.FromBLH(g);
        break;
    }
    case kCommonPointXYZ:
        p.Set(std::atof(t1.c_str()), std::atof(t2.c_str()), std::atof(t3.c_str()));
        break;
    default:
        p.FromBLH(GeodeticOf(t1, t2, t3));
        break;
    }
    return p;
}
