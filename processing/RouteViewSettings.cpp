/*
 * Holds the route view switches, saves and loads them, and turns them into a thinning filter or a
 * RouteDisplay. Colour lookups go through that same RouteDisplay, so a single colour and a drawn
 * route agree.
 */
#include "processing/RouteViewSettings.h"

#include "platform/Archive.h"

void RouteViewSettings::SetDefaultsExceptColours() {
    coordinateFormat = 0;
    showPoint = 1;
    showPointEpoch = 1;
    showLine = 1;
    showName = 0;
    showAllEpochs = 1;
    showFixed = 1;
    showWideLane = 1;
    showFloat = 0;
    showPseudorange = 0;
    showExtraWide = 1;
    filterOn = 0;
    filterByTime = 0;
    filterByDistance = 0;
    filterByRecord = 0;
    // Has no effect while filterOn is 0; switching filterOn on alone therefore gives the
    // named-epoch filter.
    filterMarked = 1;
    timeIntervalS = 1;
    distanceIntervalM = 1.0;
    recordInterval = 1;
}

void RouteViewSettings::SetDefaults() {
    SetDefaultsExceptColours();
    const RouteDisplay display;  // the colours of a new project
    colourFix = display.fixColour;
    colourWideFix = display.wideFixColour;
    colourFloat = display.floatColour;
    colourExtraWide = display.extraWideColour;
    colourSingle = display.codeColour;
}

void RouteViewSettings::Serialize(platform::Archive& ar, int version) {
    // This order is the stored layout and differs from the declaration order, so reordering it
    // breaks saved projects. The 17 ints take 68 bytes; the double and the last int bring the
    // block to 80.
    int32_t* const ints[] = {&showWideLane,    &showFloat,     &coordinateFormat, &showPoint,    &showPointEpoch,
                             &showLine,        &showName,      &showAllEpochs,    &showFixed,    &showExtraWide,
                             &showPseudorange, &filterOn,      &filterByTime,     &filterByDistance,
                             &filterByRecord,  &filterMarked,  &timeIntervalS};
    if (ar.IsStoring()) {
        for (const int32_t* v : ints) ar << *v;
        ar << distanceIntervalM << recordInterval;
    } else if (version >= 1) {
        // For version 0 nothing is read from the archive and the fields keep their present values.
        for (int32_t* v : ints) ar >> *v;
        ar >> distanceIntervalM >> recordInterval;
    }
}

// The first match wins: with filterMarked and filterByTime both set, the answer is
// kRouteFilterNamed. value may be null, and it is left untouched for the none and named answers,
// which have no interval.
int RouteViewSettings::GetFilter(double* value) const {
    if (!filterOn) return kRouteFilterNone;
    if (filterMarked) return kRouteFilterNamed;
    if (filterByTime) {
        if (value) *value = timeIntervalS;
        return kRouteFilterTime;
    }
    if (filterByDistance) {
        if (value) *value = distanceIntervalM;
        return kRouteFilterDistance;
    }
    if (filterByRecord) {
        if (value) *value = recordInterval;
        return kRouteFilterRecord;
    }
    return kRouteFilterNone;
}

uint32_t RouteViewSettings::GetColour(int solutionType) const { return GetDisplay().GetColourFor(solutionType); }

RouteDisplay RouteViewSettings::GetDisplay() const {
    RouteDisplay d;
    d.showNames = showName;
    d.showAllEpochs = showAllEpochs;
    d.showPointEpochs = showPointEpoch;
    d.showLines = showLine;
    d.showFixed = showFixed;
    d.showWideLane = showWideLane;
    d.showFloat = showFloat;
    d.showCode = showPseudorange;
    d.showExtraWideLane = showExtraWide;
    d.fixColour = colourFix;
    d.wideFixColour = colourWideFix;
    d.floatColour = colourFloat;
    d.extraWideColour = colourExtraWide;
    d.codeColour = colourSingle;
    d.showPoints = showPoint;
    d.coordinateFormat = coordinateFormat;
    return d;
}
