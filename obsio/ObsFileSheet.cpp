#include "obsio/ObsFileSheet.h"

#include <cmath>

#include "core/EnumTexts.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"

namespace {

ObsFileSheetHandler& Handler() {
    static ObsFileSheetHandler handler;
    return handler;
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

ObsSetPage ObsSetPage::Of(const CObsFile& file) {
    ObsSetPage page;
    page.fileName = file.GetFileName();
    page.observationDate = file.GetStartTimeText();
    page.fileType = file.IsKinematic() ? "动态" : "静态";
    page.description = GetObsFileTypeName(file.GetFileType());
    page.stationName = file.GetMarkerName();
    page.dataVersion = platform::Format("%.2f", (file.GetHeaderCode() + 0.5) / 100);
    page.instrument = file.GetReceiverId();
    const BLH p = file.GetPosition();
    page.latitude = p.B;
    page.longitude = p.L;
    page.height = p.H;
    return page;
}

std::string ObsSetPage::Check() const {
    if (stationName.find_first_not_of(" \t") == std::string::npos) return kEmptyStationName;
    // A position off the ellipsoid's range would become the station's
    // approximate position and the solver's start.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(height)) return kBadPosition;
    if (std::fabs(latitude) > kPi / 2 || std::fabs(longitude) > kPi || std::fabs(height) > 1e5) return kBadPosition;
    return {};
}

void ObsSetPage::StoreInto(CObsFile& file) const {
    file.SetMarkerName(stationName);
    file.SetPosition(BLH(latitude, longitude, height));
}

ObsFileSheetHandler SetObsFileSheetHandler(ObsFileSheetHandler handler) {
    ObsFileSheetHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int RunObsFileSheet(CVestrelDoc* doc, CObsFile& file, int firstPage) {
    if (!Handler()) return 0;
    ObsFileSheetRequest request;
    request.doc = doc;
    request.file = &file;
    request.general = ObsSetPage::Of(file);
    request.firstPage = firstPage;
    if (!Handler()(request) || !request.general.Check().empty()) return 0;
    request.general.StoreInto(file);
    return 1;
}

int CObsFile::EditProperties(CVestrelDoc* doc) { return RunObsFileSheet(doc, *this, 0); }
