// The loop closures of the project: the search over the vectors with its
// text report (".isc" beside the project file), the loops it keeps, their
// report in the chosen format, and clearing them.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Canvas.h"
#include "processing/LoopClosureCheck.h"
#include "reports/OutReport.h"

namespace {

// Runs the loop search through CLoopClosureCheck, copies its records and counters into the
// document and presents them. SearchAllLoops raises m_keepFoundLoops around the search so that
// AddCycle stores the loops handed to it; SearchAndReportLoops called with the flag down renews
// the text, records and counters but keeps no loops. ShowClosureReport does not search: it opens
// the text already on disk or builds a report from the stored loops and counters, so a search has
// to come first.
bool HasPreciseOrbit(const CVector& vector) {
    for (LineEndFile* end : {vector.GetStartFile(), vector.GetEndFile()})
        if (const auto* file = dynamic_cast<const CObsFile*>(end); file && file->HasPreciseOrbitFile()) return true;
    return false;
}

// "(A,B,C)": the marker names the loop's vectors join, each once, in order.
std::string LoopName(const CCycle& cycle) {
    // A vector list keeps the order of first appearance, which a set would lose. Vectors A-B, B-C
    // and C-A offer A, B, B, C, C, A and leave A, B, C.
    std::vector<std::string> markers;
    for (const CVector* vector : cycle.GetVectors()) {
        if (!vector) continue;
        for (const std::string& marker : {vector->GetStartMarkerName(), vector->GetEndMarkerName()})
            if (std::find(markers.begin(), markers.end(), marker) == markers.end()) markers.push_back(marker);
    }
    std::string name = "(";
    for (size_t i = 0; i < markers.size(); ++i) name += (i ? "," : "") + markers[i];
    return name + ")";
}

}  // namespace

// The document keeps ownership; the pointer is valid only until the loops are freed by a new full
// search or by ClearLoops.
CCycle* CVestrelDoc::GetCycle(int index) const {
    if (index < 0 || index >= GetCycleCount()) return nullptr;
    return m_cycles[static_cast<size_t>(index)].get();
}

// Takes ownership either way: with the flag down the loop is destroyed on return. The name is
// formed here from the loop's vectors, so they must be in place before the call.
void CVestrelDoc::AddCycle(std::unique_ptr<CCycle> cycle) {
    if (!cycle || !m_keepFoundLoops) return;
    cycle->SetName(LoopName(*cycle));
    cycle->SetOptions(GetConfig());
    m_cycles.push_back(std::move(cycle));
}

// Returns whether the text was written, which says nothing about the loops found. The early false
// leaves the previous records and counters untouched.
bool CVestrelDoc::SearchAndReportLoops(int32_t argument) {
    if (!GetConfig() || !GetVectorSet() || !GetStationSet()) return false;
    CLoopClosureCheck check(*GetStationSet(), *GetVectorSet(), *GetConfig(), LoopReportPath(),
                            [this](std::unique_ptr<CCycle> cycle) { AddCycle(std::move(cycle)); });
    const bool written = check.SearchAndReport(argument, [this](platform::CrLfWriter& out, const std::string& title) {
        out.Write(MakeListingHeader(title));
    });
    // The records and counters of this search, whatever became of its text.
    FreeClosureRecords();
    // The check's global ClosureRecord and the document's nested type of the same name are
    // different types, hence the qualified names and the copy field by field.
    for (const ::ClosureRecord& found : check.Records()) {
        auto record = std::make_unique<CVestrelDoc::ClosureRecord>();
        record->type = found.type;
        record->vectorIndexes = found.vectors;
        AddClosureRecord(std::move(record));
    }
    m_loopCounters = check.Counters();
    // Depends on loops having been added, not on the text, so a failed write still leaves the
    // project marked as modified.
    if (check.AddedLoops()) SetModifiedFlag();
    return written;
}

void CVestrelDoc::SearchAllLoops() {
    // The search appends to m_cycles, so without this a second run would list its loops beside the
    // old ones.
    FreeCycles();
    m_keepFoundLoops = 1;
    if (CVectorSet* vectors = GetVectorSet())
        for (int i = 0; i < vectors->GetCount(); ++i)
            if (CMyObject* vector = vectors->GetAt(i)) vector->SetSelected(1);
    SearchAndReportLoops(-5);
    // Lowered again so that a later direct SearchAndReportLoops does not append to the loops kept
    // here.
    m_keepFoundLoops = 0;
    UpdateAllViews(kHintLoopsChanged);
}

bool CVestrelDoc::ShowClosureReport() {
    if (!GetConfig()) return false;
    if (GetConfig()->m_reportFormat == 1) {
        // Format 1 shows the text a search left behind; when there is none the answer is false and
        // nothing is opened.
        if (!std::filesystem::is_regular_file(LoopReportPath())) return false;
        if (m_listener) m_listener->ShowReport(LoopReportPath());
        return true;
    }
    const std::string folder = ::GetProjectFolder();
    if (folder.empty()) return false;
    ClosureReportInput input;
    input.projectFolder = folder;
    input.projectName = m_projectName;
    for (int i = 0; i < GetVectorCount(); ++i) input.vectors.push_back(GetVector(i));
    for (int i = 0; i < GetCycleCount(); ++i) input.loops.push_back(GetCycle(i));
    input.config = GetConfig();
    input.statistics = m_loopCounters;
    input.hasPreciseOrbit = HasPreciseOrbit;
    input.drawNetwork = [this](platform::Canvas* dc, int width, int height) {
        // The picture gets its own fit; the map keeps the extent the user set.
        const ProjectMapExtent kept = m_mapExtent;
        // Screen positions are shared with the map, so they are recomputed for the picture's size
        // before drawing and once more after the extent is put back. Leaving out the second pass
        // would leave the map with the picture's coordinates.
        FitMapExtent(0, 0, width, height, 0);
        const MapDrawFlags flags = GetConfig()->GetDrawFlags();
        UpdateScreenPositions(flags);
        // Vectors go first so that the station symbols are drawn over the line ends.
        for (int i = 0; i < GetVectorCount(); ++i)
            if (CVector* vector = GetVector(i)) vector->DrawOnMap(dc, flags, false, this);
        for (int i = 0; i < GetStationCount(); ++i)
            if (CStation* station = GetStation(i)) station->DrawOnMap(dc, flags, false, this);
        m_mapExtent = kept;
        UpdateScreenPositions(flags);
    };
    bool shown = false;
    COutReport report(this);
    report.WriteClosureReport(input, [this, &shown](const std::string& frameset) {
        // Set by the callback even without a listener, so the result tells that a report was
        // produced, not that a window displayed it.
        shown = true;
        if (m_listener) m_listener->ShowReport(frameset);
    });
    return shown;
}

void CVestrelDoc::ClearLoops() {
    std::error_code ignored;
    // With the error code a missing or locked file does not throw, and the loops in memory are
    // cleared regardless.
    std::filesystem::remove(LoopReportPath(), ignored);
    FreeCycles();
    FreeClosureRecords();
    m_loopCounters = LoopCounters{};
    UpdateAllViews(kHintLoopsChanged);
}
