#include "shell/frame/CommandRules.h"

#include <algorithm>

#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "shell/frame/MenuResources.h"
#include "shell/views/MapView.h"
#include "shell/views/RowView.h"

namespace commands {
namespace {

constexpr Entry kRules[] = {
    // Processing needs something to process; the adjustment an accepted
    // vector (it would only fail); undo something deleted.
    {cmd::kProcessStatic, Rule::Vectors, ""},
    {cmd::kProcessKinematic, Rule::Baselines, ""},
    {cmd::kAdjust, Rule::AcceptedVector, ""},
    {cmd::kUndo, Rule::Undo, ""},
    {cmd::kImport, Rule::Project, ""},
    {cmd::kAnalyseBaselines, Rule::Project, ""},
    {cmd::kMapView, Rule::ViewOpen, ""},
    // The edit menu, the map's commands, the loop list's and printing act
    // on the active view.
    {cmd::kDeleteSelected, Rule::ActiveView, ""},
    {cmd::kObjectProperties, Rule::ActiveView, ""},
    {cmd::kNetworkCheck, Rule::ActiveView, ""},
    {cmd::kMapSettings, Rule::ActiveView, ""},
    {cmd::kRefresh, Rule::ActiveView, ""},
    {cmd::kZoomIn, Rule::ActiveView, ""},
    {cmd::kZoomOut, Rule::ActiveView, ""},
    {cmd::kPan, Rule::ActiveView, ""},
    {cmd::kPrint, Rule::ActiveView, ""},
    {cmd::kSearchLoops, Rule::ActiveView, ""},
    {cmd::kClearLoops, Rule::ActiveView, ""},
    {cmd::kLoopSettings, Rule::ActiveView, ""},
    {cmd::kLoopReport, Rule::ActiveView, ""},
    {cmd::kExport, Rule::Never, "导出数据 has no handler: the project's exports are the 成果应用 commands"},
    {cmd::kPpp, Rule::Never,
     "PPP starts the outside Windows program KeldPrecisePointPositioning.exe, which does not run here"},
    {cmd::kGgaTool, Rule::Never, "GGA提取 names the outside Windows program Nmeasift.exe and starts nothing"},
};

// The commands that read or change the sets an import adds to. (Processing,
// clearing the solutions, deleting and undo the document refuses itself.)
constexpr int kImportConflicts[] = {
    // The adjustment, the analysis, the listings, the exports and reports.
    cmd::kAdjust, cmd::kClearAdjustment, cmd::kAdjustReport, cmd::kCheckObsFiles, cmd::kNetworkCheck,
    cmd::kAnalyseBaselines, cmd::kAnalyseSelectedVectors, cmd::kDetailedResults, cmd::kBriefResults,
    cmd::kExportDxf, cmd::kExportTxt, cmd::kExportKml, cmd::kExportCsv, cmd::kExportCrm, cmd::kVectorReport,
    cmd::kBaselineReport, cmd::kPrint, cmd::kSearchLoops, cmd::kClearLoops, cmd::kLoopReport,
    views::cmd::kEpochList,
    // The observation tools read the files.
    cmd::kAnalyseObsFiles, cmd::kRinexConvert, cmd::kAverageCoordinates, cmd::kMrkMatch, cmd::kPicMatch,
    // The station, file and line edits.
    cmd::kObjectProperties, cmd::kDeleteSelected, cmd::kChangeAntenna, cmd::kEphemerisFiles,
    cmd::kImportRtkPoints, views::cmd::kDisableVector, views::cmd::kEnableVector, views::cmd::kSwapEnds,
    views::cmd::kClearResults, views::cmd::kMapDelete,
};

// The outlook bar's vector report and station constraints.
constexpr int kImportConflictingTasks[] = {32, 38};

bool RefuseBusy(const CVestrelDoc* doc, bool conflicts) {
    if (!conflicts || !doc || !doc->IsImporting()) return false;
    ShowMessageBox(CVestrelDoc::BusyText(), 1, false, false);
    return true;
}

}  // namespace

bool ConflictsWithImport(int command) { return std::ranges::find(kImportConflicts, command) != std::end(kImportConflicts); }

bool TaskConflictsWithImport(int taskCode) {
    return std::ranges::find(kImportConflictingTasks, taskCode) != std::end(kImportConflictingTasks);
}

bool RefusedDuringImport(const CVestrelDoc* doc, int command) { return RefuseBusy(doc, ConflictsWithImport(command)); }

bool TaskRefusedDuringImport(const CVestrelDoc* doc, int taskCode) {
    return RefuseBusy(doc, TaskConflictsWithImport(taskCode));
}

std::span<const Entry> Rules() { return kRules; }

const Entry* RuleOf(int command) {
    for (const Entry& entry : kRules)
        if (entry.command == command) return &entry;
    return nullptr;
}

bool IsEnabled(int command, bool handled, bool needsProject, const State& state) {
    const Entry* entry = RuleOf(command);
    if (entry && entry->rule == Rule::Never) return false;
    if (!handled || (needsProject && !state.project)) return false;
    if (!entry) return true;
    switch (entry->rule) {
        case Rule::Vectors: return state.project && state.vectors > 0;
        case Rule::Baselines: return state.project && state.baselines > 0;
        case Rule::AcceptedVector: return state.project && state.acceptedVector;
        case Rule::Undo: return state.project && state.canUndo;
        case Rule::Project: return state.project;
        case Rule::ViewOpen: return state.project && state.viewOpen;
        case Rule::ActiveView: return state.project && state.viewCanRun && state.viewCanRun(command);
        case Rule::Never: return false;
    }
    return false;
}

}  // namespace commands
