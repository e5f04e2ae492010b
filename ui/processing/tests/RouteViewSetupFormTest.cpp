// The route view settings dialog's decisions: filter enabling, the
// select and default buttons, and OK refused without a solution type.
#include <gtest/gtest.h>

#include "ui/processing/RouteViewSetupForm.h"

namespace {

// The first expected flag follows the main switch, the other three follow time, distance and
// record. The first row has all three choices on but the main switch off, and everything stays
// closed.
TEST(RouteViewSetupForm, FilterControlsFollowTheChoices) {
    struct Case {
        int on, byTime, byDistance, byRecord;
        RouteFilterControls expected;
    } cases[] = {
        {0, 1, 1, 1, {false, false, false, false}},
        {1, 0, 0, 0, {true, false, false, false}},
        {1, 1, 0, 0, {true, true, false, false}},
        {1, 0, 1, 0, {true, false, true, false}},
        {1, 0, 0, 1, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        RouteViewSetupForm form;
        form.values.filterOn = c.on;
        form.values.filterByTime = c.byTime;
        form.values.filterByDistance = c.byDistance;
        form.values.filterByRecord = c.byRecord;
        EXPECT_EQ(form.FilterControls(), c.expected) << c.on << c.byTime << c.byDistance << c.byRecord;
    }
}

// The caller passes in which controls are open and gets the new state back. The id of the clicked
// control decides which edit may stay open.
TEST(RouteViewSetupForm, ClickingAChoiceClosesTheOtherEdits) {
    RouteViewSetupForm form;
    form.values.filterOn = 1;
    const RouteFilterControls allOpen{true, true, true, true};
    form.values.filterByTime = 1;
    EXPECT_EQ(form.AfterChoiceClicked(kRouteByTimeId, allOpen), (RouteFilterControls{true, true, false, false}));
    form.values.filterByTime = 0;
    form.values.filterByRecord = 1;
    EXPECT_EQ(form.AfterChoiceClicked(kRouteByRecordId, allOpen), (RouteFilterControls{true, false, false, true}));
    // filterByRecord is still 1 here, yet its edit closes too: a click that sets the marked choice
    // closes all three edits.
    form.values.filterMarked = 1;
    EXPECT_EQ(form.AfterChoiceClicked(kRouteMarkedId, allOpen), (RouteFilterControls{true, false, false, false}));
    form.values.filterMarked = 0;
    // Clearing the marked choice opens and closes nothing, so the state passed in comes back as it
    // was.
    EXPECT_EQ(form.AfterChoiceClicked(kRouteMarkedId, allOpen), allOpen);
}

TEST(RouteViewSetupForm, SelectDefaultsAndOk) {
    RouteViewSetupForm form;
    EXPECT_EQ(form.Validate(), "") << "the defaults show solution types";
    // With no solution type left to show, Validate refuses OK with its prompt.
    form.SelectAll(false);
    EXPECT_EQ(form.Validate(), "提示: 请选择一种方式输出!");
    EXPECT_EQ(form.values.showPoint + form.values.showLine + form.values.showAllEpochs, 0);
    form.SelectAll(true);
    EXPECT_EQ(form.values.showFloat + form.values.showPseudorange + form.values.showName, 3);

    // One value that must survive the default button and two that it must reset.
    form.values.colourFix = 0x123456;
    form.values.timeIntervalS = 9;
    form.values.coordinateFormat = 4;
    form.RestoreDefaults();
    // A freshly constructed settings object serves as the reference for the time interval.
    const RouteViewSettings defaults;
    EXPECT_EQ(form.values.timeIntervalS, defaults.timeIntervalS);
    EXPECT_EQ(form.values.coordinateFormat, 0);
    EXPECT_EQ(form.values.showFloat, 0);
    EXPECT_EQ(form.values.colourFix, 0x123456u) << "colours are kept";
}

}  // namespace
