/*
 * Maps a view kind and a hint number to one effect, with no state and no access to the views, so
 * the same pair gives the same answer each time. EffectOf sends the route list and the map to
 * their own switches, the report to Nothing, and the rest to ListEffect. There the kind's own
 * cases come first, and a shared rule for rewriting or selecting a row answers what they leave.
 */
#include "shell/views/ViewHints.h"

namespace views {

namespace {

using E = ViewEffect;

// A return inside a kind's case replaces the shared rule, while a break leads on to it. With
// kVectorProcessed, Loops returns a new loop search, whereas Vectors breaks out and rewrites one
// row.
ViewEffect ListEffect(ViewKind kind, int h) {
    // What all list views share: the object's row is rewritten or selected.
    const auto common = [h]() {
        switch (h) {
        case hint::kVectorProcessed:
        case hint::kBaselineProcessed:
        case hint::kObjectEdited: return E::RewriteRow;
        case hint::kObjectSelected: return E::SelectRow;
        default: return E::Nothing;
        }
    };
    switch (kind) {
    case ViewKind::ObsFiles:
        if (h == hint::kAllViews || h == hint::kFilesOrStationsDeleted || h == hint::kTemplateApplied)
            return E::Refill;
        break;
    case ViewKind::Vectors:
        if (h == hint::kAllViews || h == hint::kFilesOrStationsDeleted || h == hint::kLinesDeleted)
            return E::Refill;
        break;
    case ViewKind::Baselines:
        if (h == hint::kAllViews || h == hint::kFilesOrStationsDeleted || h == hint::kLinesDeleted ||
            h == hint::kBaselineEpochsChanged)
            return E::Refill;
        break;
    case ViewKind::Stations:
        if (h == hint::kAllViews || h == hint::kFilesOrStationsDeleted || h == hint::kStationsChanged)
            return E::Refill;
        // Rewriting in place keeps the rows that a refill would delete and insert again.
        if (h == hint::kAdjustmentDone || h == hint::kAdjustmentCleared) return E::RewriteAllRows;
        break;
    case ViewKind::Loops:
        if (h == hint::kAllViews || h == hint::kFilesOrStationsDeleted || h == hint::kLinesDeleted ||
            h == hint::kVectorProcessed)
            return E::SearchLoopsRefill;
        if (h == hint::kLoopsChanged) return E::Refill;
        break;
    default: break;
    }
    return common();
}

// The shared row rule does not apply here: kAllViews, kObjectSelected and kObjectEdited yield
// Nothing for the route list.
ViewEffect RouteEffect(int h) {
    switch (h) {
    case hint::kFilesOrStationsDeleted:
    case hint::kLinesDeleted: return E::ForgetBaselineIfGone;
    case hint::kTemplateApplied:
    case hint::kMapFitted: return E::RecreateAndSearch;
    case hint::kRouteSettingsChanged: return E::TakeDisplayRecreate;
    case hint::kShowBaselineEpochs: return E::ShowBaseline;
    case hint::kBaselineProcessed: return E::RecreateIfShown;
    case hint::kBaselineEpochsChanged: return E::RecreateIfShownObject;
    default: return E::Nothing;
    }
}

// The map takes no part in the row rule either, so kObjectEdited and kStationsChanged yield
// Nothing.
ViewEffect MapEffect(int h) {
    switch (h) {
    case hint::kUndoDelete: return E::RefreshIfCurrentOnly;
    case hint::kVectorEdited:
    case hint::kVectorProcessed:
    case hint::kEpochSelected: return E::SelectHighlight;
    case hint::kAllViews: return E::RefreshTwice;
    case hint::kVectorShownChanged:
    case hint::kBaselineProcessed: return E::Refresh;
    case hint::kFilesOrStationsDeleted:
    case hint::kLinesDeleted:
    case hint::kAdjustmentDone:
    case hint::kAdjustmentCleared:
    case hint::kSketchPainted:
    case hint::kProjectOpened:
    case hint::kBaselineEpochsChanged: return E::Repaint;
    case hint::kObjectSelected: return E::SelectHighlightOrRefresh;
    default: return E::Nothing;
    }
}

}  // namespace

ViewEffect EffectOf(ViewKind kind, int lHint) {
    switch (kind) {
    case ViewKind::RouteList: return RouteEffect(lHint);
    case ViewKind::Map: return MapEffect(lHint);
    case ViewKind::Report: return E::Nothing;
    // A kind without a case above lands here and gets at least the shared row rule.
    default: return ListEffect(kind, lHint);
    }
}

const char* EffectName(ViewEffect effect) {
    switch (effect) {
    case E::Nothing: return "nothing";
    case E::Refill: return "refill";
    case E::SearchLoopsRefill: return "search loops, refill";
    case E::RewriteRow: return "rewrite row";
    case E::RewriteAllRows: return "rewrite all rows";
    case E::SelectRow: return "select row";
    case E::ForgetBaselineIfGone: return "forget baseline if gone";
    case E::RecreateAndSearch: return "re-create, time search";
    case E::TakeDisplayRecreate: return "display type, re-create";
    case E::ShowBaseline: return "show baseline";
    case E::RecreateIfShown: return "re-create if shown";
    case E::RecreateIfShownObject: return "re-create if object shown";
    case E::Repaint: return "repaint";
    case E::Refresh: return "refresh";
    case E::RefreshTwice: return "refresh twice";
    case E::RefreshIfCurrentOnly: return "refresh if current only";
    case E::SelectHighlight: return "select and highlight";
    case E::SelectHighlightOrRefresh: return "select and highlight, or refresh";
    }
    // Each enumerator returns above; the empty text is left for a value outside the enum.
    return "";
}

}  // namespace views
