#include "coords/ProjectionDispatch.h"

#include <cmath>
#include <numbers>

#include "coords/AzimuthalEquidistant.h"
#include "coords/Bonne.h"
#include "coords/Cassini.h"
#include "coords/DoubleStereographic.h"
#include "coords/GaussKruger.h"
#include "coords/GctpProjection.h"
#include "coords/NzmgDispatch.h"
#include "coords/ObliqueMercator.h"
#include "coords/ObliqueMercatorModes.h"
#include "coords/StereoGridSample.h"
#include "coords/SystemTransverseMercator.h"
#include "coords/Utm.h"
#include "coords/WorldProjections.h"
#include "core/CoordSys.h"
#include "core/MathErrors.h"
#include "core/Statistics.h"

namespace {

enum ProjectionType : int32_t {
    kTransverseMercator = 0,
    kUtm = 2,
    kObliqueMercatorTwoPoint = 3,
    kHotineObliqueMercator = 5,
    kGaussKrugerUnitScale = 14,
    kBonne = 9,
    kCassini = 10,
    kNzmg = 11,
    kAzimuthalEquidistant = 18,
    kStereo70 = 12,
    kStereo30 = 13,
};

// The false origin handed to a projection: a reversed axis (flag 0) uses
// the negated value for this call only; the stored one never changes.
struct FalseOrigin {
    double northing, easting;
};

FalseOrigin HandedFalseOrigin(const CoordSysState& cs) {
    return {cs.northFlag == 0 ? -cs.falseNorthing : cs.falseNorthing,
            cs.eastFlag == 0 ? -cs.falseEasting : cs.falseEasting};
}

// A refused ellipsoid or parameter set leaves the constructor's defaults.
CStereogrDoubleDatum StereoDatumOf(const CoordSysState& cs, const FalseOrigin& fo) {
    CStereogrDoubleDatum datum;
    datum.SetEllipsoid(cs.a, cs.f);
    datum.SetProjection(cs.originLatitude, cs.centralMeridian, fo.easting, fo.northing, cs.scale);
    datum.SetKind(cs.projectionType == kStereo30 ? 30 : 70);
    return datum;
}

constexpr double kDegPerRad = 180 / std::numbers::pi;

// The world-map projections computed here rather than by GCTP, whose
// Robinson, Wagner IV/VII, Hammer and Van der Grinten answers stray from the
// published definitions.
struct WorldMapRoutines {
    uint32_t (*forward)(const WorldMapParams&, double, double, double*, double*);
    uint32_t (*inverse)(const WorldMapParams&, double, double, double*, double*);
};

const WorldMapRoutines* WorldMapFor(int32_t type) {
    static const WorldMapRoutines vanDerGrinten{&VanDerGrintenForward, &VanDerGrintenInverse};
    static const WorldMapRoutines robinson{&RobinsonForward, &RobinsonInverse};
    static const WorldMapRoutines hammer{&HammerForward, &HammerInverse};
    static const WorldMapRoutines interrupted{&InterruptedMollweideForward,
                                              &InterruptedMollweideInverse};
    static const WorldMapRoutines wagnerIV{&WagnerIVForward, &WagnerIVInverse};
    static const WorldMapRoutines wagnerVII{&WagnerVIIForward, &WagnerVIIInverse};
    switch (type) {
    case 21: return &vanDerGrinten;
    case 22: return &robinson;
    case 24: return &hammer;
    case 25: return &interrupted;
    case 26: return &wagnerIV;
    case 27: return &wagnerVII;
    default: return nullptr;
    }
}

// Types 4 and 28: value 1 is the angle in arc-seconds; the projection option
// picks the mode.
ObliqueMercatorModeParams ObliqueModeParamsOf(const CoordSysState& cs, const FalseOrigin& fo) {
    ObliqueMercatorModeParams p;
    p.a = cs.a;
    p.f = cs.f;
    p.centreLatitude = cs.originLatitude;
    p.centreLongitude = cs.centralMeridian;
    p.angle = cs.projectionValue / 3600 * std::numbers::pi / 180;
    p.falseEasting = fo.easting;
    p.falseNorthing = fo.northing;
    p.scale = cs.scale;
    p.fromCentre = cs.projectionIntParam != 0;
    return p;
}

WorldMapParams WorldMapParamsOf(const CoordSysState& cs, const FalseOrigin& fo) {
    return {cs.a, cs.centralMeridian, fo.easting, fo.northing};
}

char HemisphereLetter(int32_t hemisphere) {
    if (hemisphere == 0) return 'N';
    if (hemisphere == 1) return 'S';
    return '\0';
}

}  // namespace

void InstallProjectionDispatch() {
    InstallGridProjection({&ProjectGeodeticToGrid, &ProjectGridToGeodetic});
}

void ProjectGeodeticToGrid(double B, double L, double H, NEH& grid) {
    const CoordSysState& cs = CurrentCoordSys();
    const FalseOrigin fo = HandedFalseOrigin(cs);
    switch (cs.projectionType) {
    case kTransverseMercator:
        SystemTmToGrid(B, L, fo.northing, fo.easting, grid.N, grid.E);
        grid.H = H;
        break;
    case kUtm: {
        UtmSetup(cs.a, cs.f, cs.utmZone, 0.0, 0.0, fo.northing, fo.easting);
        int32_t zone = 0;
        char letter = '\0';
        GeodeticToUtm(B, L, &zone, &letter, &grid.E, &grid.N);
        grid.H = H;
        break;
    }
    case kObliqueMercatorTwoPoint: {
        // A refused ellipsoid or parameter set leaves the object's defaults.
        ObliqueMercatorTwoPoint om;
        om.SetEllipsoid(cs.a, cs.f);
        om.SetParameters(cs.originLatitude, cs.latitude1, cs.longitude1, cs.latitude2,
                         cs.longitude2, fo.easting, fo.northing, cs.scale);
        om.Forward(B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    }
    case kHotineObliqueMercator: {
        HotineObliqueMercator hom;
        hom.SetEllipsoid(cs.a, cs.f);
        hom.SetParameters(cs.originLatitude, cs.centralMeridian, cs.longitude1, cs.latitude1,
                          fo.easting, fo.northing, cs.scale);
        hom.Forward(B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    }
    case kGaussKrugerUnitScale:
        GaussKrugerSetup(cs.a, cs.f, cs.centralMeridian, fo.easting);
        GeodeticToGaussKruger(B, L, &grid.N, &grid.E);
        grid.H = H;
        break;
    case kBonne:
        BonneSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting, fo.northing);
        GeodeticToBonne(B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    case kCassini:
        CassiniSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting, fo.northing);
        GeodeticToCassini(B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    case kNzmg:
        NzmgDispatchToGrid(B, L, H, grid);
        break;
    case kAzimuthalEquidistant:
        AzimuthalEquidistantSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting,
                                  fo.northing);
        GeodeticToAzimuthalEquidistant(B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    case kStereo70:
    case kStereo30: {
        grid.H = H;
        double normal = 0.0;
        if (QuasiGeoidStep().ToNormalHeight(B * kDegPerRad, L * kDegPerRad, H, normal) == 0)
            grid.H = normal;
        StereoDatumOf(cs, fo).Project(B, L, grid.E, grid.N);
        break;
    }
    // Types computed by GCTP; a point it refuses keeps the grid values.
    case 1: case 6: case 7: case 8: case 15: case 16: case 17: case 19: case 20: case 23:
    case 31: case 32: case 33: {
        GctpProjection gctp;
        gctp.InitForward(*GctpRowForProjectionType(cs.projectionType),
                         {cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting,
                          fo.northing, cs.latitude1, cs.latitude2});
        gctp.Forward(B, L, &grid.N, &grid.E);
        grid.H = H;
        break;
    }
    // A point the routine refuses keeps the grid values, as with GCTP.
    case 4: case 28:
        ObliqueMercatorModeForward(ObliqueModeParamsOf(cs, fo), B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    case 21: case 22: case 24: case 25: case 26: case 27:
        WorldMapFor(cs.projectionType)->forward(WorldMapParamsOf(cs, fo), B, L, &grid.E, &grid.N);
        grid.H = H;
        break;
    default:
        grid.N = grid.E = grid.H = 0.0;
        break;
    }
    if (cs.northFlag == 0) grid.N = -grid.N;
    if (cs.eastFlag == 0) grid.E = -grid.E;
}

void ProjectGridToGeodetic(const NEH& input, BLH& geodetic) {
    const CoordSysState& cs = CurrentCoordSys();
    const FalseOrigin fo = HandedFalseOrigin(cs);
    const double N = cs.northFlag == 0 ? -input.N : input.N;
    const double E = cs.eastFlag == 0 ? -input.E : input.E;
    switch (cs.projectionType) {
    case kTransverseMercator:
        SystemTmToGeodetic(N, E, fo.northing, fo.easting, geodetic.B, geodetic.L);
        geodetic.H = input.H;
        break;
    case kUtm: {
        UtmSetup(cs.a, cs.f, cs.utmZone, 0.0, 0.0, fo.northing, fo.easting);
        const char letter = HemisphereLetter(cs.hemisphere);
        if (letter != '\0') UtmToGeodetic(cs.utmZone, letter, E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    }
    case kObliqueMercatorTwoPoint: {
        ObliqueMercatorTwoPoint om;
        om.SetEllipsoid(cs.a, cs.f);
        om.SetParameters(cs.originLatitude, cs.latitude1, cs.longitude1, cs.latitude2,
                         cs.longitude2, fo.easting, fo.northing, cs.scale);
        om.Inverse(E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    }
    case kHotineObliqueMercator: {
        HotineObliqueMercator hom;
        hom.SetEllipsoid(cs.a, cs.f);
        hom.SetParameters(cs.originLatitude, cs.centralMeridian, cs.longitude1, cs.latitude1,
                          fo.easting, fo.northing, cs.scale);
        hom.Inverse(E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    }
    case kGaussKrugerUnitScale:
        GaussKrugerSetup(cs.a, cs.f, cs.centralMeridian, fo.easting);
        GaussKrugerToGeodetic(N, E, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    case kBonne:
        BonneSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting, fo.northing);
        BonneToGeodetic(E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    case kCassini:
        CassiniSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting, fo.northing);
        CassiniToGeodetic(E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    case kNzmg:
        NzmgDispatchToGeodetic(N, E, input.H, geodetic);
        break;
    case kAzimuthalEquidistant:
        AzimuthalEquidistantSetup(cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting,
                                  fo.northing);
        AzimuthalEquidistantToGeodetic(E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    case kStereo70:
    case kStereo30: {
        StereoDatumOf(cs, fo).Unproject(E, N, geodetic.B, geodetic.L);
        geodetic.H = input.H;
        double ellipsoidal = 0.0;
        if (QuasiGeoidStep().ToEllipsoidalHeight(geodetic.B * kDegPerRad,
                                                 geodetic.L * kDegPerRad, input.H,
                                                 ellipsoidal) == 0)
            geodetic.H = ellipsoidal;
        break;
    }
    case 1: case 6: case 7: case 8: case 15: case 16: case 17: case 19: case 20: case 23:
    case 31: case 32: case 33: {
        GctpProjection gctp;
        gctp.InitInverse(*GctpRowForProjectionType(cs.projectionType),
                         {cs.a, cs.f, cs.originLatitude, cs.centralMeridian, fo.easting,
                          fo.northing, cs.latitude1, cs.latitude2});
        gctp.Inverse(N, E, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    }
    case 4: case 28:
        ObliqueMercatorModeInverse(ObliqueModeParamsOf(cs, fo), E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    case 21: case 22: case 24: case 25: case 26: case 27:
        WorldMapFor(cs.projectionType)
            ->inverse(WorldMapParamsOf(cs, fo), E, N, &geodetic.B, &geodetic.L);
        geodetic.H = input.H;
        break;
    default:
        geodetic.B = geodetic.L = geodetic.H = 0.0;
        break;
    }
}

