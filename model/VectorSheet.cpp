// The pages of the vector's property sheet: what they show and what the
// vector takes back from them.
#include "model/VectorSheet.h"

#include <cmath>

#include "core/Angle.h"
#include "model/LineEndFile.h"
#include "model/Satellite.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/Text.h"

namespace {

// Texts and geometry of one solution row seen from the start station.
VectorResultPage ResultPage(const tag_ServerResult& row, const BLH& start) {
    VectorResultPage page;
    page.type = row.solutionType;
    const double dX = row.dXyzM[0], dY = row.dXyzM[1], dZ = row.dXyzM[2];
    const double length = std::sqrt(dX * dX + dY * dY + dZ * dZ);
    page.rms = platform::Format("%.4lf", row.rmsM);
    page.dX = platform::Format("%.4lf", dX);
    page.dY = platform::Format("%.4lf", dY);
    page.dZ = platform::Format("%.4lf", dZ);
    page.length = platform::Format("%.4lf", length);

    XYZ p1;
    p1.FromBLH(start);
    // The vector is a geocentric difference, so it is added to the start's geocentric position
    // before the end is turned back into latitude, longitude and height.
    const BLH end(p1 + XYZ(dX, dY, dZ));
    // Both ends are moved to their mean height before the distance is taken, so the height
    // difference does not lengthen it.
    const double meanHeight = (start.H + end.H) / 2;
    XYZ a, b;
    a.FromBLH(BLH(start.B, start.L, meanHeight));
    b.FromBLH(BLH(end.B, end.L, meanHeight));
    page.horizontalDistance = platform::Format("%.3lf", (b - a).Length());
    page.heightDifference = platform::Format("%.3lf", end.H - start.H);

    const double sB = std::sin(start.B), cB = std::cos(start.B);
    const double sL = std::sin(start.L), cL = std::cos(start.L);
    // Rotates the difference into north, east and up at the start. At latitude and longitude 0
    // this gives north = dZ, east = dY and up = dX.
    const XYZ local(cB * dZ - sB * (cL * dX + sL * dY), cL * dY - sL * dX, cB * cL * dX + cB * sL * dY + sB * dZ);
    RAE rae;
    rae.Set(local);
    page.azimuth = FormatAngleText(rae.azimuth, 1, 0);
    page.elevation = FormatAngleText(rae.elevation, 2, 0);
    // The ratio is in tenths: 25 becomes "Ratio = 2.5". Below 1 the mark, the latitude and the
    // text keep their empty defaults.
    if (row.ratioX10 >= 1) {
        page.ratioMark = 1;
        page.startLatitude = start.B;
        page.ratio = platform::Format("Ratio = %.1lf", row.ratioX10 / 10.0);
    }
    return page;
}

}  // namespace

void CVector::FillPropertyPages(VectorGeneralPage& general, std::vector<VectorResultPage>& results) const {
    general.title = "静态基线: " + GetMarkerPair();
    general.startPath = GetStartFilePath();
    general.endPath = GetEndFilePath();
    general.startMarker = GetStartMarkerName();
    general.endMarker = GetEndMarkerName();
    // Rows of types 1 and 3 give the choices 0, 1, 3, with 0 standing for automatic.
    general.choices = {0};
    for (const tag_ServerResult& row : m_results) general.choices.push_back(static_cast<uint16_t>(row.solutionType));
    general.chosenEntry = GetChosenSolutionFlag();
    general.chosenType = GetChosenSolutionType();
    general.used = IsShown();
    general.varianceFactor = m_varianceFactor;

    const CStation* start = StartStation();
    // Without a start station the pages are computed from a default position.
    const BLH at = start ? start->GetPosition() : BLH();
    results.clear();
    for (const tag_ServerResult& row : m_results) results.push_back(ResultPage(row, at));
}

// Returns true only when the solution type in effect or the use changed. The variance factor is
// stored either way but does not count as a change.
bool CVector::ApplyGeneralPage(const VectorGeneralPage& page) {
    const int oldType = GetChosenSolutionType();
    const int oldShown = IsShown();
    SetChosenSolutionFlag(page.chosenEntry);
    // Automatic takes the type of the last row; with no rows the old type stays.
    if (page.chosenEntry != 0) SetChosenSolutionType(page.chosenEntry);
    else if (!m_results.empty()) SetChosenSolutionType(m_results.back().solutionType);
    m_varianceFactor = page.varianceFactor;
    if (GetChosenSolutionType() == oldType && page.used == oldShown) return false;
    SetShown(page.used);
    return true;
}
