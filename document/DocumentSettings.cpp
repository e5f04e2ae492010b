// Settings the dialogs write into the project. Each change marks the
// project modified: a value that did not would be lost without a save
// prompt.
#include "core/Angle.h"
#include "document/DatumLib.h"
#include "document/DocumentHints.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "processing/Geodetic.h"

void CVestrelDoc::SetTestOutputSuppressed(bool on) {
    m_suppressTestOutput = on ? 1 : 0;
    SetModifiedFlag();
}

void CVestrelDoc::SetCentralMeridian(double radians) {
    CGeodetic* geodetic = GetGeodetic();
    if (!geodetic) return;
    LONGITUDE meridian;
    meridian.SetValue(radians);
    TORVIN_DATUM datum = geodetic->GetDatum();
    datum.centralMeridianText = meridian.Format(5);
    geodetic->SetDatum(datum);
    geodetic->ApplyDatum();
    // The library keeps the system of that name in step with the project.
    if (m_datums) m_datums->Update(datum);
    SetModifiedFlag();
}

void CVestrelDoc::SetAdjustmentModels(int32_t model2D, int32_t heightModel) {
    if (CGeodetic* geodetic = GetGeodetic()) {
        geodetic->model2D = model2D;
        geodetic->heightModel = heightModel;
    }
    SetModifiedFlag();
}

void CVestrelDoc::SetRouteViewSettings(const RouteViewSettings& settings) {
    m_stored.routeView = settings;
    double value = 0;
    const int filter = m_stored.routeView.GetFilter(&value);
    for (int i = 0; i < GetBaselineCount(); ++i)
        if (auto* baseline = dynamic_cast<CBaseline*>(GetBaseline(i))) baseline->ApplyTrackFilter(filter, value);
    OnRouteSettingsChanged();
}

void CVestrelDoc::SetTrajectoryReportSettings(const TrajectoryOutputSettings& settings, int32_t coordinateKind) {
    m_stored.trajectoryOutput = settings;
    m_stored.routeView.coordinateFormat = coordinateKind;
    OnRouteSettingsChanged();
}
