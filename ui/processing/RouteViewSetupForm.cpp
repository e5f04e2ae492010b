/*
 * Works out from the settings values which filter controls are enabled, and checks that a solution
 * type is chosen before OK. The dialog must copy its ticks into the values before calling these
 * methods, since they see no controls.
 */
#include "ui/processing/RouteViewSetupForm.h"

namespace {
constexpr const char* kChooseOneType = "提示: 请选择一种方式输出!";
}

RouteFilterControls RouteViewSetupForm::FilterControls() const {
    RouteFilterControls c;
    // With the filter off, the default state stands: the choices and the edits are all disabled.
    if (!values.filterOn) return c;
    c.choices = true;
    c.timeEdit = values.filterByTime != 0;
    c.distanceEdit = values.filterByDistance != 0;
    c.recordEdit = values.filterByRecord != 0;
    return c;
}

// Starts from the enabling before the click, passed by value. Ticking a choice enables its own
// edit and disables the others: with the time edit on, ticking distance gives timeEdit false and
// distanceEdit true. Unticking disables only its own edit.
RouteFilterControls RouteViewSetupForm::AfterChoiceClicked(int controlId, RouteFilterControls c) const {
    switch (controlId) {
    case kRouteByTimeId:
        c.timeEdit = values.filterByTime != 0;
        if (values.filterByTime) c.distanceEdit = c.recordEdit = false;
        break;
    case kRouteByDistanceId:
        c.distanceEdit = values.filterByDistance != 0;
        if (values.filterByDistance) c.timeEdit = c.recordEdit = false;
        break;
    case kRouteByRecordId:
        c.recordEdit = values.filterByRecord != 0;
        if (values.filterByRecord) c.timeEdit = c.distanceEdit = false;
        break;
    case kRouteMarkedId:
        if (values.filterMarked) c.timeEdit = c.distanceEdit = c.recordEdit = false;
        break;
    default: break;
    }
    return c;
}

void RouteViewSetupForm::SelectAll(bool on) {
    const int32_t v = on ? 1 : 0;
    for (int32_t* field : {&values.showFixed, &values.showWideLane, &values.showFloat, &values.showPseudorange,
                           &values.showExtraWide, &values.showPoint, &values.showPointEpoch, &values.showLine,
                           &values.showName, &values.showAllEpochs})
        *field = v;
}

std::string RouteViewSetupForm::Validate() const {
    // Only the solution types count; ticking display parts such as points or names does not
    // satisfy the check.
    const bool anyType = values.showFixed || values.showWideLane || values.showFloat || values.showPseudorange ||
                         values.showExtraWide;
    return anyType ? std::string() : kChooseOneType;
}
