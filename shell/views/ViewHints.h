// The update hints every view of a project receives, and what each kind of
// view does with each hint. The table is the one place that decides; the
// views act on its answer.
#pragma once

namespace views {

namespace hint {
inline constexpr int kUndoDelete = 0;
inline constexpr int kVectorEdited = 9;
inline constexpr int kAllViews = 10;
inline constexpr int kFilesOrStationsDeleted = 11;
inline constexpr int kLinesDeleted = 13;
inline constexpr int kVectorShownChanged = 24;
inline constexpr int kAdjustmentDone = 60;
inline constexpr int kAdjustmentCleared = 61;
inline constexpr int kStationsChanged = 81;
inline constexpr int kSketchPainted = 82;
inline constexpr int kTemplateApplied = 84;
inline constexpr int kOtherViewMessage = 100;
inline constexpr int kVectorProcessed = 127;
inline constexpr int kLoopsChanged = 131;
inline constexpr int kProjectOpened = 50010;
inline constexpr int kMapFitted = 50011;
inline constexpr int kRouteSettingsChanged = 50060;
inline constexpr int kShowBaselineEpochs = 50064;
inline constexpr int kBaselineProcessed = 50190;
inline constexpr int kObjectSelected = 51000;
inline constexpr int kEpochSelected = 51001;
inline constexpr int kObjectEdited = 52000;
inline constexpr int kObjectDeleted = 53003;
inline constexpr int kBaselineEpochsChanged = 53004;
}  // namespace hint

enum class ViewKind { ObsFiles, Vectors, Baselines, Stations, Loops, RouteList, Map, Report };

enum class ViewEffect {
    Nothing,             // only the platform's repaint
    Refill,              // delete all rows, one row per object
    SearchLoopsRefill,   // re-run the loop search, then refill
    RewriteRow,          // rewrite the row showing the object
    RewriteAllRows,      // rewrite every row in place
    SelectRow,           // the row showing the object becomes the only selected one
    // Route list
    ForgetBaselineIfGone,   // its baseline left the project: empty the list
    RecreateAndSearch,      // columns and rows again, re-select the nearest epoch
    TakeDisplayRecreate,    // display type from the document, columns and rows again
    ShowBaseline,           // show the object's epochs
    RecreateIfShown,        // columns and rows again while a baseline is shown
    RecreateIfShownObject,  // as above when the object is the shown baseline
    // Map
    Repaint,
    Refresh,                  // fit to the window, repaint, tell the others it fitted
    RefreshTwice,
    RefreshIfCurrentOnly,     // when only the current object is shown
    SelectHighlight,          // select and highlight the object
    SelectHighlightOrRefresh, // with no object: refresh when only the current object is shown
};

ViewEffect EffectOf(ViewKind kind, int lHint);

// Name of an effect, for test tables and the GUI test dump.
const char* EffectName(ViewEffect effect);

}  // namespace views
