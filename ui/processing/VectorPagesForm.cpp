/*
 * Moves values between the vector's page data and the two page forms. For the general page, Load
 * fills the form, TakeFactorText checks the typed factor, and Store writes the editable values
 * back. The result page is only loaded; its curve switches live in the form and are not written to
 * the page data.
 */
#include "ui/processing/VectorPagesForm.h"

#include "model/Vector.h"
#include "ui/processing/ProcessSettingsForm.h"

void BlPropertyPage1Form::Load(const VectorGeneralPage& page) {
    title = page.title;
    startFile = page.startPath;
    endFile = page.endPath;
    startStation = page.startMarker;
    endStation = page.endMarker;
    codes.assign(page.choices.begin(), page.choices.end());
    // Guarantees at least one entry, so that selection 0 is a valid index.
    if (codes.empty()) codes.push_back(kVectorAutomatic);
    names.clear();
    for (int code : codes) names.push_back(VectorSolutionTypeName(code));
    chosenCode = page.chosenEntry;
    // Stays 0 when the chosen code is not offered. With codes {0, 1, 3}, a chosen 3 gives
    // selection 2, and a chosen 5 falls back to 0.
    selection = 0;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == chosenCode) {
            selection = static_cast<int>(i);
            break;
        }
    takePart = page.used != 0 ? 1 : 0;
    varianceFactor = page.varianceFactor;
}

std::string BlPropertyPage1Form::TakeFactorText(const std::string& text) {
    double value = 0;
    if (!ParseRealText(text, value)) return kNotANumber;
    // Both limits are allowed: 0.1 and 100 are taken, 100.5 is refused. The stored factor changes
    // only after both checks pass.
    if (value < 0.1 || value > 100) return RealRangeMessage(0.1, 100);
    varianceFactor = value;
    return {};
}

void BlPropertyPage1Form::Store(VectorGeneralPage& page) const {
    // The selection comes from the list control and can be -1; any index outside codes is stored
    // as automatic.
    const bool valid = selection >= 0 && selection < static_cast<int>(codes.size());
    page.chosenEntry = valid ? codes[static_cast<size_t>(selection)] : kVectorAutomatic;
    page.used = takePart;
    page.varianceFactor = varianceFactor;
}

void BlResultPageForm::Load(const VectorResultPage& page) {
    using namespace vecpage;
    solutionType = page.type;
    // Types below 1 count as no solution, which hides the curve boxes and leaves the plot empty.
    hasSolution = page.type >= 1;
    tabTitle = VectorSolutionTypeName(page.type);
    texts = {{kDx, page.dX},
             {kDy, page.dY},
             {kDz, page.dZ},
             {kRms, page.rms},
             {kSlant, page.length},
             {kHorizontal, page.horizontalDistance},
             {kHeightDifference, page.heightDifference},
             {kAzimuth, page.azimuth},
             {kElevation, page.elevation},
             {kTypeName, tabTitle},
             {kRatio, page.ratio}};
    // Each load turns all four curves on again, whatever was switched before.
    east = north = height = rms = true;
}

std::string BlResultPageForm::TextOf(int id) const {
    for (const auto& [at, text] : texts)
        if (at == id) return text;
    return {};
}

bool BlResultPageForm::Flip(int checkId) {
    switch (checkId) {
    case vecpage::kEast: east = !east; return true;
    case vecpage::kNorth: north = !north; return true;
    case vecpage::kHeight: height = !height; return true;
    case vecpage::kCurveRms: rms = !rms; return true;
    default: return false;
    }
}

bool BlResultPageForm::IsOn(int checkId) const {
    switch (checkId) {
    case vecpage::kEast: return east;
    case vecpage::kNorth: return north;
    case vecpage::kHeight: return height;
    case vecpage::kCurveRms: return rms;
    default: return false;
    }
}
