// The geodetic object's side of a network adjustment run: the index lists
// of the stations and vectors taking part, the origin shift, and the four
// adjustments with their results stored in the object so that the project
// file carries them.
#include <cmath>

#include "core/MessageBox.h"
#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "model/VestrelConfig.h"
#include "processing/Constrained2DAdjustment.h"
#include "processing/Constrained3DAdjustment.h"
#include "processing/Geodetic.h"
#include "processing/HeightFitting.h"

namespace {

// Every station's current position as the run found it. A run that throws
// (a singular network) puts them back, so no half-adjusted or non-finite
// position reaches the project.
class PositionsGuard {
public:
    // An object that is not a CStation still gets a default entry, so m_saved[i] belongs to index
    // i of the set.
    explicit PositionsGuard(CMyObjectSet& stations) : m_stations(stations) {
        for (int i = 0; i < stations.GetCount(); ++i) {
            const auto* s = dynamic_cast<const CStation*>(stations.GetAt(i));
            m_saved.push_back(s ? s->GetPosition() : BLH());
        }
    }
    void Restore() {
        // Positions go back by index, so the set must keep its order while a run is going on.
        for (int i = 0; i < m_stations.GetCount() && i < static_cast<int>(m_saved.size()); ++i)
            if (auto* s = dynamic_cast<CStation*>(m_stations.GetAt(i)))
                s->SetKnown(m_saved[i].B, m_saved[i].L, m_saved[i].H);
    }

private:
    CMyObjectSet& m_stations;
    std::vector<BLH> m_saved;
};

// Calls the run and passes its return value through. Only an exception brings the old positions
// back: a run that returns normally, even an abandoned one, keeps whatever positions it has
// written. The catch takes every type, since a singular network throws a plain int, and rethrows
// it to the caller.
template <class Run>
auto Guarded(CMyObjectSet& stations, Run run) {
    PositionsGuard guard(stations);
    try {
        return run();
    } catch (...) {
        guard.Restore();
        throw;
    }
}

// The first object with the name decides: if it is not a station the result is null, even when a
// station of the same name follows.
const CStation* FindStation(const CMyObjectSet& stations, const std::string& name) {
    for (int i = 0; i < stations.GetCount(); ++i)
        if (const CMyObject* o = stations.GetAt(i); o && o->GetName() == name) return dynamic_cast<const CStation*>(o);
    return nullptr;
}

}  // namespace

void CGeodetic::ComputeOriginShift(const CMyObjectSet& stations) {
    originShift = XYZ(0.0, 0.0, 0.0);
    if (originStationOff != 0) return;
    const CStation* origin = FindStation(stations, originStationName);
    if (!origin) return;
    // FromBLH is given no ellipsoid and depends on the current system, so the system is switched
    // before each conversion. The scope undoes all the switches on return.
    CoordSysScope scope(GetLocalCoordSys());
    const XYZ known = XYZ().FromBLH(BLH(originStationLatitude, originStationLongitude, originStationHeight));
    // The adjusted position refers to WGS-84 and becomes Cartesian under that system; the local
    // one is back before the seven-parameter transform, the same order as in the height fitting.
    SetCoordinateSystem(GetWgs84CoordSys());
    XYZ adjusted = XYZ().FromBLH(origin->GetPosition());
    SetCoordinateSystem(GetLocalCoordSys());
    adjusted.SevenParamTransform(m_datum);
    // Known minus adjusted, so adding the shift to a transformed position moves it onto the known
    // one: a known X of 105 against an adjusted 102 gives +3.
    originShift = XYZ(known.X - adjusted.X, known.Y - adjusted.Y, known.Z - adjusted.Z);
}

void CGeodetic::PrepareAdjustment(AdjustmentProject& project, int32_t mode) {
    if (project.config) project.config->Touch();
    // Fills the lists that all four adjustments read, so it has to run before any of them.
    PrepareAdjustmentLists(m_lists, *project.stations, *project.vectors, mode);
    if (project.warn)
        for (const std::string& name : m_lists.leftOut)
            project.warn(name + ": 基线端点没有对应的站点, 不参与网平差");
}

void CGeodetic::EndAdjustment() { EndAdjustmentLists(m_lists); }

// All four adjustments use these settings, as the constrained ones and the height fitting start
// with a free adjustment. m_a is a derived value: after SetDatum it is out of date until
// ApplyDatum has run.
FreeAdjustmentSettings CGeodetic::FreeSettings(const AdjustmentProject& project) const {
    FreeAdjustmentSettings s;
    s.fixedPoint = project.fixedPoint;
    s.covarianceScale = project.covarianceScale;
    s.semiMajorAxis = m_a;
    s.wgs84 = GetWgs84CoordSys();
    s.progress = project.progress;
    return s;
}

void CGeodetic::StoreFreeResult(const FreeAdjustmentResult& result) {
    freeRun.iterations = result.iterations;
    freeRun.sigma = result.sigma0;
    freeDegreesOfFreedom = result.degreesOfFreedom;
    freeChiSquarePassed = result.chiSquarePassed;
    // freeDone is raised here and not lowered, so a run without a done value leaves an earlier 1
    // standing.
    if (result.done) freeDone = 1;
}

bool CGeodetic::AdjustFree3D(AdjustmentProject& project) {
    if (m_lists.stationIndex.empty()) return false;
    return Guarded(*project.stations, [&] {
        FreeAdjustmentResult result;
        MATRIX q;
        const int32_t ok = SolveFreeNetwork(m_lists, *project.stations, *project.vectors, FreeSettings(project), result, q);
        // A run abandoned at the sigma0 question keeps its figures, not its done value.
        if (result.iterations > 0) StoreFreeResult(result);
        return ok != 0;
    });
}

AdjustmentEnd CGeodetic::FreeEnd() const {
    return m_lists.stationIndex.empty() ? AdjustmentEnd::kNoStation : AdjustmentEnd::kFreeAbandoned;
}

AdjustmentEnd CGeodetic::AdjustConstrained3D(AdjustmentProject& project) {
    return Guarded(*project.stations, [&] {
        FreeAdjustmentResult freeResult;
        Constrained3DResult result;
        // The leading :: picks the free function; the plain name would find this member. When it
        // returns false nothing is stored, and the figures of earlier runs stay.
        if (!::AdjustConstrained3D(m_lists, *project.stations, *project.vectors, FreeSettings(project), m_f,
                                   freeResult, result))
            return FreeEnd();
        StoreFreeResult(freeResult);
        // done3D follows this run even when it is 0, while run3D then keeps its earlier figures.
        done3D = result.done;
        if (!result.done) return AdjustmentEnd::kNoKnownStation;
        run3D.iterations = result.iterations;
        run3D.sigma = result.sigma0;
        return AdjustmentEnd::kRan;
    });
}

AdjustmentEnd CGeodetic::AdjustConstrained2D(AdjustmentProject& project) {
    if (model2D < 0 || model2D > 2) model2D = 0;
    // The neutral transformation is set before the run, so a run that throws, is abandoned or
    // finds no known station leaves scale 1 and zeros, not the parameters of an earlier run.
    scale2D = 1.0;
    rotation2D = translationNorth2D = translationEast2D = 0.0;
    const AdjustmentEnd end = Guarded(*project.stations, [&] {
        Constrained2DSettings settings;
        settings.free = FreeSettings(project);
        settings.local = GetLocalCoordSys();
        settings.datum = m_datum;
        settings.model = model2D;
        // Passed as a callback because the shift depends on the origin station's adjusted
        // position, which exists only after the free adjustment. It captures locals by reference
        // and must not outlive this call.
        settings.originShift = [&] {
            ComputeOriginShift(*project.stations);
            return originShift;
        };
        FreeAdjustmentResult freeResult;
        Constrained2DResult result;
        if (!::AdjustConstrained2D(m_lists, *project.stations, *project.vectors, settings, freeResult, result))
            return FreeEnd();
        StoreFreeResult(freeResult);
        done2D = result.done;
        if (!result.done) return AdjustmentEnd::kNoKnownStation;
        run2D.iterations = result.iterations;
        run2D.sigma = result.sigma0;
        scale2D = result.scale;
        rotation2D = result.rotation;
        translationNorth2D = result.translationNorth;
        translationEast2D = result.translationEast;
        return AdjustmentEnd::kRan;
    });
    if (end == AdjustmentEnd::kNoKnownStation) ShowMessageBox("在2D网平差里没有2D已知站点", 0, false, false);
    return end;
}

AdjustmentEnd CGeodetic::FitHeights(AdjustmentProject& project) {
    return Guarded(*project.stations, [&] {
        HeightFitSettings settings;
        settings.free = FreeSettings(project);
        settings.local = GetLocalCoordSys();
        settings.datum = m_datum;
        settings.originShift = [&] {
            ComputeOriginShift(*project.stations);
            return originShift;
        };
        settings.geoidPath = GetGeoidFilePath(project.geoidFolder);
        settings.heightModel = heightModel;
        settings.confidenceLevel = project.confidenceLevel;
        FreeAdjustmentResult freeResult;
        HeightFitResult result;
        result.iterations = heightRun.iterations;
        result.referenceFactor = heightRun.sigma;
        result.referenceStation = heightReferenceStation;
        std::copy(heightCoefficients, heightCoefficients + 6, result.coefficients);
        if (!::FitHeights(m_lists, *project.stations, *project.vectors, settings, freeResult, result))
            return FreeEnd();
        StoreFreeResult(freeResult);
        // Stored even when 0, which tells that the kept coefficients are not from this run. With
        // heightModel 2, four known heights give 3 terms and six give 6.
        heightCoefficientCount = result.coefficientCount;
        if (result.coefficientCount == 0) return AdjustmentEnd::kRan;  // no known height: the fit figures stay
        heightRun.iterations = result.iterations;
        // This sigma is the weighted square sum over the redundancy, with no root taken; it is 0
        // when there are as many known heights as terms.
        heightRun.sigma = result.referenceFactor;
        heightReferenceStation = result.referenceStation;
        // All six are copied: the solver zeroes the terms beyond the count, so none survives from
        // a larger earlier model.
        std::copy(result.coefficients, result.coefficients + 6, heightCoefficients);
        return AdjustmentEnd::kRan;
    });
}
