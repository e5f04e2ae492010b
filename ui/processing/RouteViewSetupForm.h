// What the route view settings dialog decides without its window: which
// filter controls are enabled, the select-all, select-none and default
// buttons, and whether OK may close the dialog.
#pragma once

#include <string>

#include "processing/RouteViewSettings.h"

// Control ids of the filter choices and their interval edits.
inline constexpr int kRouteFilterOnId = 1243;
inline constexpr int kRouteByTimeId = 1152;
inline constexpr int kRouteByDistanceId = 1153;
inline constexpr int kRouteByRecordId = 1154;
inline constexpr int kRouteMarkedId = 1155;

struct RouteFilterControls {
    bool choices = false;  // 1152-1155
    bool timeEdit = false;
    bool distanceEdit = false;
    bool recordEdit = false;
    bool operator==(const RouteFilterControls&) const = default;
};

struct RouteViewSetupForm {
    RouteViewSettings values;

    // The enabling after the dialog opens and after "过滤类型" is clicked.
    RouteFilterControls FilterControls() const;
    // The enabling after one of the four filter choices was clicked.
    RouteFilterControls AfterChoiceClicked(int controlId, RouteFilterControls current) const;
    // "全选" and "全否": the five solution types and the five display parts.
    void SelectAll(bool on);
    // "默认": every value but the colours.
    void RestoreDefaults() { values.SetDefaultsExceptColours(); }
    // The message that keeps the dialog open on OK; empty when it may close.
    std::string Validate() const;
};
