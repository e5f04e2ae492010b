#include "ui/processing/AdjustSettingsForm.h"

#include "core/Angle.h"
#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "processing/Geodetic.h"
#include "ui/processing/ProcessSettingsForm.h"

namespace {
constexpr const char* kNotFixed = "未固定";
constexpr double kMaxCovarianceScale = 100000000.0;
}  // namespace

const std::vector<std::string>& AdjustSettingsForm::ConfidenceTexts() {
    static const std::vector<std::string> texts = {"1 Sigma(68.3%)", "2 Sigma(95.4%)", "3 Sigma(99.7%)"};
    return texts;
}

void AdjustSettingsForm::Load(const CVestrelDoc& doc) {
    run3D = doc.IsConstrained3DOn();
    run2D = doc.IsConstrained2DOn();
    runHeightFit = doc.IsHeightFitOn();
    confidenceLevel = doc.GetConfidenceLevel();
    clearPrevious = CVestrelDoc::GetClearPreviousResults();
    fixedPointItems.assign(1, kNotFixed);
    for (int i = 0; i < doc.GetStationCount(); ++i)
        if (const CStation* station = doc.GetStation(i)) fixedPointItems.push_back(station->GetName());
    fixedPoint = doc.GetFreeFixedPoint();
    covarianceScale = doc.GetCovarianceScale();
    noTestOutput = doc.IsTestOutputSuppressed();
    if (const CGeodetic* geodetic = doc.GetGeodetic()) {
        LONGITUDE meridian;
        meridian.Parse(geodetic->GetDatum().centralMeridianText.c_str());
        centralMeridian = meridian.Value();
        model2D = geodetic->model2D;
        heightModel = geodetic->heightModel;
    }
}

std::string AdjustSettingsForm::Validate() const {
    if (!(covarianceScale >= 0 && covarianceScale <= kMaxCovarianceScale)) return RealRangeMessage(0, kMaxCovarianceScale);
    return {};
}

void AdjustSettingsForm::Store(CVestrelDoc& doc) const {
    doc.SetAdjustmentSwitches(run3D != 0, run2D != 0, runHeightFit != 0);
    doc.SetConfidenceLevel(confidenceLevel);
    CVestrelDoc::SetClearPreviousResults(clearPrevious != 0);
    if (clearPrevious) doc.OnClearAdjustment();
    doc.SetCentralMeridian(centralMeridian);
    doc.SetFreeFixedPoint(fixedPoint);
    doc.SetTestOutputSuppressed(noTestOutput != 0);
    doc.SetCovarianceScale(covarianceScale);
    doc.SetAdjustmentModels(model2D, heightModel);
}
