/*
 * Fills and serves the lists of observation files, vectors, baselines and stations, and runs the
 * commands on their rows. RowView does the common work through GetObjectCount, ObjectAt and
 * Columns, which the derived views answer from the document. A user's choice goes from the list to
 * the host and then to the bus; bus messages come in through OnUpdate and change rows without
 * being reported again. Commands on several objects put marks on them before the document or a
 * tool runs, so older marks are cleared first. The document pointer becomes null in ForgetProject,
 * and later calls must cope with that.
 */
#include "shell/views/RowView.h"

#include <algorithm>

#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"
#include "shell/frame/MenuResources.h"

namespace views {

// Only OK counts as consent; whatever else the box returns is taken as a refusal.
bool AskOkCancel(const std::string& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.askOkCancel = true;
    return platform::ShowMessageBoxRequest(request) == platform::kMessageBoxOk;
}

void ShowMessage(const std::string& text, int kind) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.kind = kind;
    platform::ShowMessageBoxRequest(request);
}

namespace {

// The delete question of one line names its markers and files.
std::string LineQuestion(const CMyLine& line) {
    std::string text = kAskDeleteLine;
    // The question text must contain both %1 and %2: find would otherwise give npos, and replace
    // throws on that position.
    text.replace(text.find("%1"), 2, line.GetMarkerPair());
    text.replace(text.find("%2"), 2, line.GetFileTitlePair());
    return text;
}

}  // namespace

RowView::RowView(ViewKind kind, CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
    : m_kind(kind), m_doc(doc), m_list(list), m_bus(bus), m_host(host) {
    m_bus.Add(this);
}

RowView::~RowView() { m_bus.Remove(this); }

// The row number advances only for objects that exist, so a null leaves no gap: with objects at 0
// and 2 and a null at 1, rows 0 and 1 are filled. With update set, the rows must already be there
// and in the same order.
void RowView::FillRows(bool update) {
    int row = 0;
    for (int i = 0; i < GetObjectCount(); ++i)
        if (CMyObject* object = ObjectAt(i)) object->FillListRow(m_doc, row++, &m_list, update);
}

void RowView::InitialUpdate() {
    SetupColumns(false);
    FillRows(false);
}

void RowView::SetupColumns(bool modeMayChange) {
    // Existing columns are dropped only when the caller allows it and the list mode differs from
    // the one they were made for. Going from last to first keeps the remaining indexes valid.
    if (modeMayChange && m_listMode != m_columnSetMode) {
        for (int c = m_list.ColumnCount() - 1; c >= 0; --c) m_list.DeleteColumn(c);
        m_list.DeleteAllRows();
    }
    m_columnSetMode = m_listMode;
    // Columns that are still there fit the current mode, so they are kept along with their rows.
    if (m_list.ColumnCount() > 0) return;
    const std::vector<platform::ListColumn> columns = Columns();
    // At most 30 columns are inserted; further entries of a table would be left out.
    for (size_t c = 0; c < columns.size() && c < 30; ++c) m_list.InsertColumn(static_cast<int>(c), columns[c]);
}

// Deletes and refills the rows but keeps the columns, so it fits when objects were added or
// removed. The selection goes with the rows.
void RowView::Refill() {
    m_list.DeleteAllRows();
    FillRows(false);
}

// Updates one row in place, which leaves the other rows and the selection alone. An object that
// has no row in this list is ignored, so a message about another view's object does no harm.
void RowView::RewriteRowOf(CMyObject* object) {
    const int row = m_list.FindRowOf(object);
    if (object && row >= 0) object->FillListRow(m_doc, row, &m_list, true);
}

// A negative row clears selection and focus and selects nothing. Otherwise both are cleared first,
// so exactly one row ends up selected and focused.
void RowView::SelectOnlyRow(int row) {
    for (int r = 0; r < m_list.RowCount(); ++r) m_list.SetRowSelected(r, false);
    m_list.SetFocusedRow(-1);
    if (row < 0) return;
    m_list.SetRowSelected(row, true);
    m_list.SetFocusedRow(row);
}

void RowView::SelectOnlyRowOf(CMyObject* object) {
    if (!object) return;
    const int row = m_list.FindRowOf(object);
    // An object without a row leaves the present selection as it was.
    if (row >= 0) SelectOnlyRow(row);
}

CMyObject* RowView::FocusedObject() const {
    const int row = m_list.FocusedRow();
    return row >= 0 ? ObjectOfRow(row) : nullptr;
}

// Copies the object pointers out of the selected rows, so callers can delete objects or rewrite
// rows without depending on row numbers. Rows without an object are left out.
std::vector<CMyObject*> RowView::SelectedObjects() const {
    std::vector<CMyObject*> objects;
    for (int row : m_list.SelectedRows())
        if (CMyObject* o = ObjectOfRow(row)) objects.push_back(o);
    return objects;
}

void RowView::OnUpdate(int hint, CMyObject* object) {
    // The list reports the selection this view sets itself; that is no
    // user's choice and goes to nobody.
    const bool outer = !m_updating;
    m_updating = true;
    ApplyEffect(EffectOf(m_kind, hint), object);
    if (outer) m_updating = false;
}

void RowView::ForgetProject() {
    // The rows carry the objects: they go with the document.
    m_doc = nullptr;
    m_list.DeleteAllRows();
}

// Effects not listed here are ignored, so a message that means nothing to this kind of view
// changes nothing.
void RowView::ApplyEffect(ViewEffect effect, CMyObject* object) {
    switch (effect) {
    case ViewEffect::Refill: Refill(); break;
    case ViewEffect::RewriteRow: RewriteRowOf(object); break;
    case ViewEffect::RewriteAllRows: FillRows(true); break;
    case ViewEffect::SelectRow: SelectOnlyRowOf(object); break;
    default: break;
    }
}

void RowView::OnRowFocused(int row) {
    if (m_updating) return;
    CMyObject* object = ObjectOfRow(row);
    if (!object) return;
    // The host makes the object current before the bus message goes out, so receivers that ask for
    // the current object find the new one.
    m_host.OnObjectChanged(m_doc, object, 1, 0);
    Broadcast(hint::kObjectSelected, object);
}

void RowView::OnRowSelected(int row) {
    // A click on another row moves the focus first and selects after: its
    // object is current by now and goes out once.
    if (row != m_list.FocusedRow() || ObjectOfRow(row) == m_host.CurrentObject()) return;
    OnRowFocused(row);
}

void RowView::OnDoubleClick(int row) {
    CMyObject* object = ObjectOfRow(row);
    if (!object) return;
    // EditFocusedObject works on the focused row, so the focus has to be on the clicked row first.
    m_list.SetFocusedRow(row);
    EditFocusedObject();
}

void RowView::DeleteSelected() {
    const std::vector<int> rows = m_list.SelectedRows();
    int deleted = 0;
    int lastIndex = -1;
    // Row numbers were taken before the loop and are expected in ascending order. With rows 2, 5
    // and 7 selected, deleting row 2 makes the next one 5 - 1 = 4, and deleting that makes the
    // last one 7 - 2 = 5. A refused row is not counted, so it shifts nothing. At most 1000 rows
    // are handled in one run.
    for (size_t i = 0; i < rows.size() && i < 1000; ++i) {
        // Earlier deletions moved this row up.
        const int row = rows[i] - deleted;
        if (!AskOkCancel(kAskDeleteObjects)) continue;
        CMyObject* object = ObjectOfRow(row);
        if (m_doc && object && m_doc->RemoveObject(object)) Broadcast(hint::kObjectDeleted, object);
        m_list.DeleteRow(row);
        ++deleted;
        lastIndex = row;
    }
    if (deleted == 0) return;
    if (m_list.RowCount() > 0) {
        // The row that moved up into the last deleted place is selected. With five rows, deleting
        // row 2 selects the new row 2; deleting row 4 leaves four rows, so 4 is out of range and
        // row 0 is taken.
        SelectOnlyRow(lastIndex < m_list.RowCount() ? lastIndex : 0);
    } else if (m_doc) {
        // With no row left, the project's geodetic object becomes the current one in place of a
        // deleted object.
        m_host.OnObjectChanged(m_doc, m_doc->GetGeodetic(), 0, 0);
    }
    if (m_doc) m_doc->SetModifiedFlag();
}

// Turns the list selection into marks on the lines, which the processing calls of the document
// then work from. A line that is not shown gets a message in the output instead of a mark. The
// result says that rows were selected, not that a line was marked.
bool RowView::MarkSelectedLines(CMyObjectSet* set) {
    const std::vector<CMyObject*> objects = SelectedObjects();
    if (objects.empty() || !m_doc) {
        ShowMessage(kSelectLineFirst);
        return false;
    }
    // Marks left from an earlier run (or the loop search, which marks every
    // vector) would take other lines along.
    for (int i = 0; set && i < set->GetCount(); ++i)
        if (CMyObject* line = set->GetAt(i)) line->SetSelected(0);
    for (CMyObject* object : objects) {
        auto* line = dynamic_cast<CMyLine*>(object);
        if (!line) continue;
        if (line->IsShown())
            line->SetSelected(1);
        else
            m_doc->AddOutputMessage(line->GetInvalidMessage(), 0);
    }
    return true;
}

void RowView::DeleteSelectedAskingOnce(const std::string& question, int hint) {
    const std::vector<CMyObject*> objects = SelectedObjects();
    if (objects.empty() || !m_doc || !AskOkCancel(question)) return;
    bool removed = false;
    // RemoveObject stands before the || so that it runs for each object; the other way round, the
    // first success would skip all later removals.
    for (CMyObject* object : objects) removed = m_doc->RemoveObject(object) || removed;
    if (!removed) return;
    m_doc->SetModifiedFlag();
    // The views are told once after the whole loop and without an object, since several may have
    // gone.
    m_doc->UpdateAllViews(hint, nullptr);
    m_doc->RefreshMainFrame();
}

// The result says whether the command is known here, not whether it did something. Derived views
// handle their own commands first and pass the rest on to this one.
bool RowView::RunCommand(int id) {
    switch (id) {
    case cmd::kDelete: DeleteSelected(); return true;
    case cmd::kProperties: EditFocusedObject(); return true;
    default: return false;
    }
}

bool RowView::IsCommandEnabled(int id) const {
    if (id == cmd::kDelete || id == cmd::kProperties) return !m_list.SelectedRows().empty();
    return false;
}

// ---- observation files ----

int ObsView::GetObjectCount() const { return m_doc ? m_doc->GetObsFileCount() : 0; }
// The null test matters after ForgetProject, when the view still exists without a document.
CMyObject* ObsView::ObjectAt(int index) const { return m_doc ? m_doc->GetObsFile(index) : nullptr; }

std::vector<platform::ListColumn> ObsView::Columns() const {
    using A = platform::ColumnAlign;
    return {{"序号", 40, A::Centre},        {"文件", 150, A::Centre},      {"开始", 135, A::Centre},
            {"结束", 135, A::Centre},       {"历元", 60, A::Centre},       {"数据", 50, A::Centre},
            {"WGS84纬度", 120, A::Centre},  {"WGS84经度", 120, A::Centre}, {"大地高", 80, A::Centre},
            {"接收机", 120, A::Centre},     {"天线相位中心高", 100, A::Centre}, {"天线类型", 100, A::Centre}};
}

void ObsView::EditFocusedObject() {
    auto* file = dynamic_cast<CObsFile*>(FocusedObject());
    if (!file || !m_doc) return;
    // The old name has to be read before the dialog, which may replace it; OnObjectRenamed needs
    // it to find what was linked under that name.
    const std::string oldMarker = file->GetMarkerName();
    // Zero or a negative result ends here, before the project is marked as modified or anyone is
    // told.
    if (file->EditProperties(m_doc) <= 0) return;
    // A new station name renames or re-links the file's station.
    m_doc->OnObjectRenamed(file, oldMarker, kNotifyMarkerRenamed);
    m_doc->SetModifiedFlag();
    ShowMessage(kFilePropertiesChanged, 1);
    m_host.OnObjectChanged(m_doc, file, 1, hint::kObjectEdited);
    RewriteRowOf(file);
    Broadcast(hint::kObjectEdited, file);
}

// One question covers the whole selection, unlike the base version, which asks for each row.
void ObsView::DeleteSelected() { DeleteSelectedAskingOnce(kAskDeleteObjects, hint::kFilesOrStationsDeleted); }

// Hands the selection to a tool through the shown flag of the files: first the flag is cleared on
// all files, then set on the selected ones that pass the test. With three files selected and one
// passing, one is flagged and the result is still true; it is false only without a document or a
// selected file.
bool ObsView::MarkSelectedFiles(const std::function<bool(const CObsFile&)>& mark) {
    if (!m_doc) return false;
    for (int i = 0; i < m_doc->GetObsFileCount(); ++i)
        if (CObsFile* file = m_doc->GetObsFile(i)) file->CMyObject::SetShown(0);
    bool any = false;
    for (CMyObject* object : SelectedObjects()) {
        auto* file = dynamic_cast<CObsFile*>(object);
        if (!file) continue;
        // The qualified name calls the version of CMyObject directly and passes by any override,
        // here and in the clearing loop above.
        file->CMyObject::SetShown(mark(*file) ? 1 : 0);
        any = true;
    }
    if (!any) ShowMessage(kSelectObsFileFirst);
    return any;
}

bool ObsView::IsCommandEnabled(int id) const {
    switch (id) {
    case ::cmd::kChangeAntenna:
    case ::cmd::kEphemerisFiles:
    case cmd::kQualityAnalysis: return !m_list.SelectedRows().empty();
    case ::cmd::kImportRtkPoints: {
        const auto* file = dynamic_cast<const CObsFile*>(FocusedObject());
        // The import reads the focused file, so a selection alone is not enough: the focused file
        // must also be kinematic.
        return !m_list.SelectedRows().empty() && file && file->IsKinematic();
    }
    case cmd::kRinexConversion:
        // One convertible file in the selection enables the command; when it runs, the test given
        // to MarkSelectedFiles leaves the others unmarked.
        for (CMyObject* object : SelectedObjects())
            if (auto* file = dynamic_cast<CObsFile*>(object); file && file->CanConvertToRinex()) return true;
        return false;
    default: return RowView::IsCommandEnabled(id);
    }
}

// Commands known here return true even when nothing could be done, so that they are not offered to
// another handler.
bool ObsView::RunCommand(int id) {
    switch (id) {
    case ::cmd::kChangeAntenna:
        // The frame offers the antenna dialog for the marked files in turn.
        if (MarkSelectedFiles([](const CObsFile&) { return true; })) OpenTool(id);
        return true;
    case ::cmd::kEphemerisFiles:
        // This tool needs one focused file and sets no marks.
        if (FocusedObject()) OpenTool(id);
        return true;
    case ::cmd::kImportRtkPoints: {
        const auto* file = dynamic_cast<const CObsFile*>(FocusedObject());
        if (!file) {
            ShowMessage(kSelectObsFileFirst);
        } else if (!file->IsKinematic()) {
            ShowMessage(kNotKinematicData);
        } else if (!file->HasCollectPoints() || AskOkCancel(kAskImportPpkPoints)) {
            // The file dialog and the reading are the frame's.
            OpenTool(id);
        }
        return true;
    }
    case cmd::kQualityAnalysis:
        if (MarkSelectedFiles([](const CObsFile&) { return true; })) OpenTool(id);
        return true;
    case cmd::kRinexConversion:
        if (MarkSelectedFiles([](const CObsFile& file) { return file.CanConvertToRinex(); })) OpenTool(id);
        return true;
    default: return RowView::RunCommand(id);
    }
}

// ---- static vectors ----

int VectorView::GetObjectCount() const { return m_doc ? m_doc->GetVectorCount() : 0; }
CMyObject* VectorView::ObjectAt(int index) const { return m_doc ? m_doc->GetVector(index) : nullptr; }

std::vector<platform::ListColumn> VectorView::Columns() const {
    using A = platform::ColumnAlign;
    return {{"序号", 50, A::Left},   {"开始", 150, A::Left},  {"结束", 150, A::Left}, {"同步时间", 100, A::Left},
            {"状态", 70, A::Left},   {"解", 70, A::Left},     {"Ratio", 50, A::Left}, {"RMS", 60, A::Right},
            {"检验", 70, A::Right},  {"dx", 100, A::Right},   {"dy", 100, A::Right},  {"dz", 100, A::Right},
            {"ds", 100, A::Right}};
}

void VectorView::EditFocusedObject() {
    CMyObject* vector = FocusedObject();
    if (!vector || !m_doc) return;
    auto* line = dynamic_cast<CVector*>(vector);
    // The factor is read before the dialog so that a change can be seen afterwards; the dialog's
    // result does not tell which value was edited.
    const double factor = line ? line->GetVarianceFactor() : 0.0;
    const int result = vector->EditProperties(m_doc);
    if (result == 0) return;
    // The variance factor is kept in the project file: a new one alone must
    // not be lost when the project is closed.
    if (line && line->GetVarianceFactor() != factor) m_doc->SetModifiedFlag();
    // Result 2 stands for a change in the vector's use, which the document has to follow; other
    // results that are not zero only refresh the row and the other views.
    if (result == 2) m_doc->OnVectorUseChanged(vector);
    RewriteRowOf(vector);
    Broadcast(hint::kVectorShownChanged, vector);
}

void VectorView::DeleteSelected() {
    const std::vector<CMyObject*> objects = SelectedObjects();
    if (objects.empty()) return;
    std::string question = kAskDeleteObjects;
    // A single line is named in the question by its markers and files; several get the general
    // text.
    if (objects.size() == 1)
        if (auto* line = dynamic_cast<CMyLine*>(objects.front())) question = LineQuestion(*line);
    DeleteSelectedAskingOnce(question, hint::kLinesDeleted);
}

bool VectorView::IsCommandEnabled(int id) const {
    switch (id) {
    case ::cmd::kProcessSettings: return true;
    case ::cmd::kProcessSelectedVectors:
    case ::cmd::kAnalyseSelectedVectors:
    case ::cmd::kVectorReport:
    case cmd::kDisableVector:
    case cmd::kEnableVector:
    case cmd::kSwapEnds:
    case cmd::kClearResults: return !m_list.SelectedRows().empty();
    default: return RowView::IsCommandEnabled(id);
    }
}

bool VectorView::RunCommand(int id) {
    switch (id) {
    case ::cmd::kProcessSelectedVectors:
        // MarkSelectedLines returns false without a document, so m_doc can be used here without
        // another test.
        if (MarkSelectedLines(m_doc ? m_doc->GetVectorSet() : nullptr)) m_doc->ProcessSelectedVectors();
        return true;
    case ::cmd::kAnalyseSelectedVectors:
        if (MarkSelectedLines(m_doc ? m_doc->GetVectorSet() : nullptr)) m_doc->AnalyseSelectedVectors();
        return true;
    case ::cmd::kVectorReport: {
        auto* vector = dynamic_cast<CVector*>(FocusedObject());
        if (!vector) return true;
        int type = -1;
        VectorSolution solution;
        // The call serves only to learn whether a result exists; type and solution are not used
        // further. Without a result there is nothing to report, so the tool stays closed.
        if (!vector->GetResultRowEx(type, solution))
            ShowMessage(kNoResultsYet);
        else
            OpenTool(id);
        return true;
    }
    case ::cmd::kProcessSettings: OpenTool(id); return true;
    case cmd::kDisableVector:
        for (CMyObject* o : SelectedObjects()) {
            o->SetShown(0);
            RewriteRowOf(o);
        }
        return true;
    case cmd::kEnableVector:
        for (CMyObject* o : SelectedObjects()) {
            o->SetShown(1);
            RewriteRowOf(o);
            Broadcast(hint::kVectorShownChanged, o);
        }
        return true;
    case cmd::kClearResults:
        for (CMyObject* o : SelectedObjects()) {
            auto* vector = dynamic_cast<CVector*>(o);
            // Clearing, rewriting the row and telling the others follow in this order, so the list
            // and the receivers read the cleared state.
            if (!vector) continue;
            vector->ClearSolution();
            RewriteRowOf(vector);
            Broadcast(hint::kVectorProcessed, vector);
            m_host.OnObjectChanged(m_doc, vector, 1, hint::kVectorProcessed);
        }
        return true;
    case cmd::kSwapEnds: {
        bool asked = false;
        for (CMyObject* o : SelectedObjects()) {
            auto* vector = dynamic_cast<CVector*>(o);
            if (!vector) continue;
            int type = -1;
            VectorSolution s;
            // The question is asked at most once, at the first vector that has a result. Vectors
            // without results are swapped without asking, and after one consent the test is
            // skipped for the rest.
            if (!asked && vector->GetResultRowEx(type, s)) {
                if (!AskOkCancel(kAskSwapEnds)) return true;
                asked = true;
            }
            vector->SwapEnds();
            RewriteRowOf(vector);
            Broadcast(hint::kVectorShownChanged, vector);
            if (m_doc) m_doc->RefreshMainFrame();
        }
        return true;
    }
    default: return RowView::RunCommand(id);
    }
}

// ---- kinematic baselines ----

int BaselineView::GetObjectCount() const { return m_doc ? m_doc->GetBaselineCount() : 0; }
CMyObject* BaselineView::ObjectAt(int index) const { return m_doc ? m_doc->GetBaseline(index) : nullptr; }

std::vector<platform::ListColumn> BaselineView::Columns() const {
    using A = platform::ColumnAlign;
    return {{"序号", 80, A::Left},      {"开始", 160, A::Left},      {"结束", 160, A::Left},
            {"同步时间", 100, A::Left}, {"历元", 100, A::Left},      {"固定历元", 100, A::Right},
            {"固定比例", 100, A::Right}, {"标识点", 100, A::Right}};
}

void BaselineView::EditFocusedObject() {
    if (CMyObject* baseline = FocusedObject(); baseline && m_doc) baseline->EditProperties(m_doc);
}

void BaselineView::DeleteSelected() {
    const std::vector<CMyObject*> objects = SelectedObjects();
    if (objects.empty()) return;
    std::string question = kAskDeleteObjects;
    if (objects.size() == 1)
        if (auto* line = dynamic_cast<CMyLine*>(objects.front())) question = LineQuestion(*line);
    DeleteSelectedAskingOnce(question, hint::kLinesDeleted);
}

// Opens the epoch list instead of the properties that other views show on a double click.
void BaselineView::OnDoubleClick(int row) {
    auto* baseline = dynamic_cast<CBaseline*>(ObjectOfRow(row));
    if (!baseline) return;
    // A RouteListView joins the bus in its constructor, so the view is brought up before the
    // message that names its baseline.
    m_host.ShowView(static_cast<int>(ViewKind::RouteList));
    Broadcast(hint::kShowBaselineEpochs, baseline);
}

// Opens a tool that works on the results of the focused baseline. Photo matching also needs points
// in the end file, and that is tested first, so its message wins when both are missing.
void BaselineView::OpenBaselineTool(int id) {
    auto* baseline = dynamic_cast<CBaseline*>(FocusedObject());
    if (!baseline) return;
    if (id == cmd::kPhotoMatch && !baseline->EndFileHasPoints()) {
        ShowMessage(kNoMarkersForPhotos);
        return;
    }
    if (baseline->GetRecordCount() == 0) {
        ShowMessage(kNoResultsYet);
        return;
    }
    // The baseline is made the current object before the tool opens, so the tool can start from
    // it.
    m_host.OnObjectChanged(m_doc, baseline, 1, 0);
    OpenTool(id);
}

bool BaselineView::IsCommandEnabled(int id) const {
    // These commands are enabled without a selection; camera event matching then checks for a
    // focused baseline itself and does nothing without one.
    if (id == cmd::kCameraEventMatch || id == ::cmd::kProcessSettings || id == ::cmd::kRouteReportSettings) return true;
    if (id == ::cmd::kProcessSelectedBaselines || id == ::cmd::kBaselineReport) return !m_list.SelectedRows().empty();
    if (id == cmd::kClearResults || id == cmd::kEpochList || id == cmd::kPhotoMatch)
        return !m_list.SelectedRows().empty();
    return RowView::IsCommandEnabled(id);
}

bool BaselineView::RunCommand(int id) {
    switch (id) {
    case ::cmd::kProcessSelectedBaselines:
        if (MarkSelectedLines(m_doc ? m_doc->GetBaselineSet() : nullptr)) m_doc->ProcessSelectedBaselines();
        return true;
    case ::cmd::kBaselineReport:
        if (FocusedObject()) OpenTool(id);
        return true;
    case ::cmd::kProcessSettings:
    case ::cmd::kRouteReportSettings: OpenTool(id); return true;
    case cmd::kClearResults:
        for (CMyObject* o : SelectedObjects()) {
            auto* baseline = dynamic_cast<CBaseline*>(o);
            if (!baseline) continue;
            baseline->ClearSolution();
            RewriteRowOf(baseline);
            // The epochs are gone from the baseline, so the same message as for deleted epochs
            // goes out, and a view listing them can rebuild.
            Broadcast(hint::kBaselineEpochsChanged, baseline);
            m_host.OnObjectChanged(m_doc, baseline, 1, hint::kBaselineEpochsChanged);
        }
        return true;
    case cmd::kEpochList: {
        auto* baseline = dynamic_cast<CBaseline*>(FocusedObject());
        if (!baseline) return true;
        // The menu command checks for records before changing the view, so the user stays here
        // with a message instead of facing an empty list.
        if (baseline->GetRecordCount() == 0) {
            ShowMessage(kNoResultsYet);
            return true;
        }
        m_host.ShowView(static_cast<int>(ViewKind::RouteList));
        Broadcast(hint::kShowBaselineEpochs, baseline);
        return true;
    }
    case cmd::kPhotoMatch:
    case cmd::kCameraEventMatch: OpenBaselineTool(id); return true;
    default: return RowView::RunCommand(id);
    }
}

// ---- stations ----

int StationView::GetObjectCount() const { return m_doc ? m_doc->GetStationCount() : 0; }
CMyObject* StationView::ObjectAt(int index) const { return m_doc ? m_doc->GetStation(index) : nullptr; }

std::vector<platform::ListColumn> StationView::Columns() const {
    using A = platform::ColumnAlign;
    return {{"序号", 50, A::Left},         {"站点", 140, A::Centre},      {"开始时间", 135, A::Centre},
            {"结束时间", 135, A::Centre},  {"类型", 80, A::Centre},       {"WGS84纬度", 125, A::Centre},
            {"WGS84经度", 125, A::Centre}, {"大地高", 100, A::Centre},    {"北", 110, A::Centre},
            {"东", 110, A::Centre},        {"高", 100, A::Centre}};
}

// A positive result means the station was changed, -1 that the known coordinates were not
// accepted, which is shown as an error. Other results, such as 0, end without a message.
void StationView::EditFocusedObject() {
    CMyObject* station = FocusedObject();
    if (!station || !m_doc) return;
    const int result = station->EditProperties(m_doc);
    if (result > 0) {
        // Adjustment results were computed from the old station data, so they are dropped before
        // other views are told to read anew.
        if (CGeodetic* geodetic = m_doc->GetGeodetic()) geodetic->ClearAdjustmentResults();
        m_doc->SetModifiedFlag();
        // No object is named in the message; this view's own row is rewritten by the next call.
        Broadcast(hint::kObjectEdited, nullptr);
        RewriteRowOf(station);
    } else if (result == -1) {
        ShowMessage(kKnownCoordinateError, 2);
    }
}

void StationView::DeleteSelected() {
    const std::vector<CMyObject*> objects = SelectedObjects();
    if (objects.empty() || !m_doc || !AskOkCancel(kAskDeleteStations)) return;
    bool removed = false;
    for (CMyObject* o : objects) {
        // Membership is tested again for each station, because removing the file of one may change
        // the set. The test also backs the static_cast below, which does no check of its own.
        if (m_doc->GetStationSet() && m_doc->GetStationSet()->IndexOf(o) >= 0) {
            m_doc->RemoveObsFileOf(static_cast<CStation*>(o));
            removed = true;
        }
    }
    if (!removed) return;
    m_doc->SetModifiedFlag();
    m_doc->UpdateAllViews(hint::kFilesOrStationsDeleted, nullptr);
    m_doc->RefreshMainFrame();
}

}  // namespace views
