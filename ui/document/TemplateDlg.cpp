/*
 * Puts the template logic on screen as a six-page sheet, a manager dialog and a project properties
 * dialog. The dialogs copy names from their logic objects into a choice control, pass the user's
 * choice back, and then redraw a summary grid from the store. The sheet fills its boxes from an
 * editor passed by reference, reads them back at OK and ends with OK only if the editor applies
 * them. Control nests: the properties dialog opens the manager, the manager opens the sheet, and
 * the outer dialog refreshes itself from the result when the inner one returns.
 */
#include "ui/document/TemplateDlg.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/WxPropertyGrid.h"
#include "core/EnumTexts.h"
#include "core/MessageBox.h"
#include "document/ProjectTemplate.h"
#include "platform/Text.h"

namespace docui {
namespace {

// Strings of the logic classes are treated as UTF-8 whatever the system locale is; FromUTF8 gives
// an empty wxString when the bytes are not valid UTF-8.
wxString U(const std::string& text) { return wxString::FromUTF8(text); }
std::string Text(const wxTextCtrl* box) { return box->GetValue().utf8_string(); }

// Returns the fallback unless the whole trimmed text is one number. With a fallback of 30, "15"
// gives 15, while "15s" gives 30 because stod stops after two of the three characters. Empty text
// and values out of range make stod throw and also give the fallback, so a mistyped box keeps the
// value it had before.
double NumberOf(const wxTextCtrl* box, double fallback) {
    const std::string text = platform::Trim(Text(box));
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// Adds a label and a box, which fill one row of the two-column grid. The page owns both controls,
// so the returned pointer stays good as long as the page does. A read-only box is disabled, but
// code can still change its text through SetValue.
wxTextCtrl* AddEdit(wxWindow* page, wxFlexGridSizer* grid, int id, const char* label, const std::string& value,
                    bool readOnly = false) {
    grid->Add(new wxStaticText(page, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* box = new wxTextCtrl(page, id, U(value));
    if (readOnly) box->Disable();
    grid->Add(box, 1, wxEXPAND);
    return box;
}

wxChoice* AddChoice(wxWindow* page, wxFlexGridSizer* grid, int id, const char* label,
                    const std::vector<std::string>& items, int selected) {
    grid->Add(new wxStaticText(page, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(page, id);
    for (const std::string& item : items) choice->Append(U(item));
    // An index outside the list leaves the choice with no selection, so GetSelection later returns
    // wxNOT_FOUND. OnOk relies on this and decides for each field what a missing selection means.
    if (selected >= 0 && selected < int(items.size())) choice->SetSelection(selected);
    grid->Add(choice, 1, wxEXPAND);
    return choice;
}

// Adds a page to the book and points the caller's grid at that page's new sizer. The caller reuses
// one grid variable, so a page's rows must be added before the next call replaces it. Column 1,
// the one with the inputs, takes up the spare width.
wxPanel* NewPage(wxBookCtrlBase* book, const char* title, wxFlexGridSizer*& grid) {
    auto* page = new wxPanel(book);
    grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    page->SetSizer(top);
    book->AddPage(page, U(title));
    return page;
}

// Keeps a text box within the bytes the store keeps, cut on a character.
void LimitBytes(wxTextCtrl* box) {
    box->Bind(wxEVT_TEXT, [box](wxCommandEvent& event) {
        // Skip lets other handlers of the same text event run as well.
        event.Skip();
        const std::string text = box->GetValue().utf8_string();
        const std::string kept = LimitTemplateText(text);
        // ChangeValue sends no wxEVT_TEXT, so the handler does not call itself again; SetValue
        // would. Replacing the text loses the caret position, so the caret is put at the end. Text
        // within the limit is not touched, which keeps the caret in place while typing.
        if (kept != text) box->ChangeValue(U(kept)), box->SetInsertionPointEnd();
    });
}

// The sheet's pages and the editor they fill.
class CTemplateSheet : public wxPropertySheetDialog {
public:
    // Builds the pages from the editor's values and binds the handlers. The editor is held by
    // reference and must outlive the sheet; the datum callback is moved into a member because the
    // edit button's handler needs it later.
    CTemplateSheet(wxWindow* parent, CTemplateEditor& editor, CTemplateEditor::DatumManager datums)
        : m_editor(editor), m_datums(std::move(datums)) {
        // The window, its buttons and its book must exist before FindWindow and GetBookCtrl can
        // find them, so creation comes before any page is built.
        Create(parent, wxID_ANY, U("项目模板"));
        CreateButtons(wxOK | wxCANCEL);
        if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetLabel(U("&确定"));
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->SetLabel(U("&取消"));
        wxBookCtrlBase* book = GetBookCtrl();
        const TemplatePageValues& v = editor.Values();
        wxFlexGridSizer* grid = nullptr;

        wxPanel* base = NewPage(book, "项目细节", grid);
        m_name = AddEdit(base, grid, 1331, "模板名称:", v.name);
        // The name can be typed only while a template is being created; for an existing one it is
        // shown but locked.
        m_name->Enable(editor.IsCreating());
        LimitBytes(m_name);
        m_device = AddEdit(base, grid, 1328, "设备:", v.device);
        LimitBytes(m_device);
        m_surveyor = AddEdit(base, grid, 1329, "现场测绘员:", v.surveyor);
        m_processor = AddEdit(base, grid, 1268, "数据处理员:", v.processor);
        m_vertical = AddEdit(base, grid, 1330, "垂直基准:", v.verticalDatum);

        wxPanel* datum = NewPage(book, "项目基准", grid);
        m_datumName = AddEdit(datum, grid, 1025, "坐标系名称:", v.datumName, true);
        m_projection = AddEdit(datum, grid, 1331, "投影方式:", v.projectionName, true);
        m_meridian = AddEdit(datum, grid, 1332, "中央子午线:", v.centralMeridian, true);
        m_geoid = AddEdit(datum, grid, 1333, "水准面模型:", v.geoid, true);
        // The empty spacer fills the label cell of this row, so the button lands in the input
        // column. The same is done for the radio box and the reset button.
        grid->AddSpacer(0);
        auto* edit = new wxButton(datum, 1018, U("编辑..."));
        // An empty callback converts to false, which greys the button out when no datum manager
        // was supplied.
        edit->Enable(bool(m_datums));
        grid->Add(edit);
        // The datum is edited straight in the editor's values, and the page is then redrawn from
        // them. Boxes on the other pages are not refilled, so text typed there but not yet
        // collected by OnOk is kept.
        edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_editor.EditDatum(m_datums);
            ShowDatum();
        });

        wxPanel* time = NewPage(book, "时间系统", grid);
        const wxString systems[] = {U("GPS 时间"), U("UTC 时间"), U("当地时间")};
        m_system = new wxRadioBox(time, 1335, U("时间系统"), wxDefaultPosition, wxDefaultSize, 3, systems);
        // A stored value outside 0 to 2 selects the first entry.
        m_system->SetSelection(v.timeSystem >= 0 && v.timeSystem <= 2 ? v.timeSystem : 0);
        grid->AddSpacer(0);
        grid->Add(m_system);
        const std::vector<std::string> zones = TemplateZoneTexts();
        // Stays -1 when the stored zone text matches no entry. The list then shows no selection,
        // and OnOk leaves the stored text as it is.
        int zoneRow = -1;
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == v.zoneText) zoneRow = int(i);
        m_zone = AddChoice(time, grid, 1338, "选择当地时区:", zones, zoneRow);
        m_zone->Enable(editor.ZoneListEnabled());
        // The zone applies to local time only, which is row 2 of the radio box. The first state
        // comes from the editor; this handler follows later clicks.
        m_system->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { m_zone->Enable(m_system->GetSelection() == 2); });
        m_leap = AddEdit(time, grid, 1268, "当前数据闰秒:", std::to_string(v.leapSeconds));

        wxPanel* units = NewPage(book, "单位格式", grid);
        m_angle = AddChoice(units, grid, 1208, "角度格式:", {"度:分:秒", "分"}, v.angleFormat);
        m_angle->Disable();
        m_timeFormat = AddChoice(units, grid, 1209, "时间格式:", {"时:分:秒", "GPS秒", "天内秒"}, v.timeFormat);

        wxPanel* import = NewPage(book, "导入规则", grid);
        m_sampling = AddEdit(import, grid, 1269, "数据采样间隔(秒):", platform::Format("%g", v.samplingSeconds));
        m_minDuration = AddEdit(import, grid, 1270, "最小观测时长(分钟):", std::to_string(v.minDurationMin));
        m_maxDistance = AddEdit(import, grid, 1271, "最大观测距离(公里):", platform::Format("%g", v.maxDistanceKm));
        m_stationDistance = AddEdit(import, grid, 1339, "点位距离阀值(米):", std::to_string(v.stationDistanceM));

        wxPanel* network = NewPage(book, "控制网等级", grid);
        std::vector<std::string> grades;
        // The row number is the grade number itself, so the selection can be stored in v.grade
        // without a lookup.
        for (int g = 0; g < 39; ++g) grades.push_back(GetSurveySpecName(g));
        m_grade = AddChoice(network, grid, 1340, "等级名称:", grades, v.grade);
        m_fixed = AddEdit(network, grid, 1341, "固定误差(mm):", platform::Format("%g", v.fixedErrorMm));
        m_scale = AddEdit(network, grid, 1342, "比例误差(ppm):", platform::Format("%g", v.scaleErrorPpm));
        // The five reference rows are created empty because their labels and number depend on the
        // grade; ShowGrade fills and shows those in use.
        for (int i = 0; i < 5; ++i) {
            m_refLabels[i] = new wxStaticText(network, 1349 + i, wxString());
            m_refValues[i] = new wxTextCtrl(network, 1343 + i, wxString());
            m_refValues[i]->Disable();
            grid->Add(m_refLabels[i], 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(m_refValues[i], 1, wxEXPAND);
        }
        grid->AddSpacer(0);
        auto* reset = new wxButton(network, 1348, U("重置"));
        grid->Add(reset);
        // Both boxes must be refilled after the reset: OnOk reads the boxes, so old text left in
        // them would overwrite the reset values.
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_editor.ResetErrors();
            m_fixed->SetValue(U(platform::Format("%g", m_editor.Values().fixedErrorMm)));
            m_scale->SetValue(U(platform::Format("%g", m_editor.Values().scaleErrorPpm)));
        });
        m_grade->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowGrade(); });
        // Called once by hand, since selecting a row in code sends no choice event. It must come
        // after the loop that creates the reference controls it writes to.
        ShowGrade();

        LayoutDialog();
        SetSize(wxSize(520, 460));
        // Replaces the standard OK handling, which would close the dialog at once. The event is
        // not skipped, so the sheet stays open until OnOk ends it.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    }

private:
    // The four datum boxes are outputs only: OnOk does not read them, because EditDatum has
    // already worked on the editor's values.
    void ShowDatum() {
        const TemplatePageValues& v = m_editor.Values();
        m_datumName->SetValue(U(v.datumName));
        m_projection->SetValue(U(v.projectionName));
        m_meridian->SetValue(U(v.centralMeridian));
        m_geoid->SetValue(U(v.geoid));
    }

    // Shows the reference figures of the selected grade and hides rows whose label is empty. If a
    // grade has labels in the first two places only, rows 0 and 1 are shown and rows 2 to 4 are
    // cleared and hidden.
    void ShowGrade() {
        const GradeReference ref = ReferenceOfGrade(m_grade->GetSelection());
        for (int i = 0; i < 5; ++i) {
            const bool shown = !ref.labels[i].empty();
            m_refLabels[i]->SetLabel(U(ref.labels[i]));
            m_refValues[i]->SetValue(shown ? U(platform::Format("%g", ref.values[i])) : wxString());
            m_refLabels[i]->Show(shown);
            m_refValues[i]->Show(shown);
        }
        // Disabling only stops typing. OnOk still reads both boxes, so the text they hold is what
        // gets stored.
        m_fixed->Enable(ref.errorsEditable);
        m_scale->Enable(ref.errorsEditable);
    }

    // Collects every editable control into the editor's values first, then checks and applies
    // them. The values are therefore already overwritten when Apply refuses; the sheet stays open
    // and the user can correct and press OK again.
    void OnOk() {
        TemplatePageValues& v = m_editor.Values();
        v.name = Text(m_name);
        v.device = Text(m_device);
        v.surveyor = Text(m_surveyor);
        v.processor = Text(m_processor);
        v.verticalDatum = Text(m_vertical);
        v.timeSystem = m_system->GetSelection();
        if (m_zone->GetSelection() != wxNOT_FOUND) v.zoneText = m_zone->GetStringSelection().utf8_string();
        // The number is cut, not rounded, when it goes into an int field: "18.7" is stored as 18,
        // and text that is no number keeps the old count.
        v.leapSeconds = static_cast<int>(NumberOf(m_leap, v.leapSeconds));
        // With nothing selected, both formats fall back to row 0, while the grade below keeps its
        // previous value.
        v.angleFormat = m_angle->GetSelection() < 0 ? 0 : m_angle->GetSelection();
        v.timeFormat = m_timeFormat->GetSelection() < 0 ? 0 : m_timeFormat->GetSelection();
        v.samplingSeconds = NumberOf(m_sampling, v.samplingSeconds);
        v.minDurationMin = static_cast<int>(NumberOf(m_minDuration, v.minDurationMin));
        v.maxDistanceKm = NumberOf(m_maxDistance, v.maxDistanceKm);
        v.stationDistanceM = static_cast<int>(NumberOf(m_stationDistance, v.stationDistanceM));
        v.grade = m_grade->GetSelection() < 0 ? v.grade : m_grade->GetSelection();
        v.fixedErrorMm = NumberOf(m_fixed, v.fixedErrorMm);
        v.scaleErrorPpm = NumberOf(m_scale, v.scaleErrorPpm);
        // When the first page has a complaint, that page and the name box are brought forward
        // before Apply runs, so the user is at the right place if the sheet stays open.
        if (!m_editor.CheckBasePage().empty()) {
            GetBookCtrl()->SetSelection(0);
            m_name->SetFocus();
        }
        if (m_editor.Apply()) EndModal(wxID_OK);
    }

    CTemplateEditor& m_editor;
    CTemplateEditor::DatumManager m_datums;
    wxTextCtrl *m_name, *m_device, *m_surveyor, *m_processor, *m_vertical;
    wxTextCtrl *m_datumName, *m_projection, *m_meridian, *m_geoid;
    wxRadioBox* m_system;
    wxChoice* m_zone;
    wxTextCtrl* m_leap;
    wxChoice *m_angle, *m_timeFormat;
    wxTextCtrl *m_sampling, *m_minDuration, *m_maxDistance, *m_stationDistance;
    wxChoice* m_grade;
    wxTextCtrl *m_fixed, *m_scale;
    wxStaticText* m_refLabels[5];
    wxTextCtrl* m_refValues[5];
};

}  // namespace

// The sheet lives only for this call; the results reach the caller through the editor. Since OK
// ends the sheet only after Apply succeeded, a true result means the values were applied.
bool RunTemplateSheet(wxWindow* parent, CTemplateEditor& editor, const CTemplateEditor::DatumManager& datums) {
    CTemplateSheet sheet(parent, editor, datums);
    return sheet.ShowModal() == wxID_OK;
}

// ---- the manager ----

CDlgProject::CDlgProject(wxWindow* parent, const std::string& name, const CVestrelConfig* project,
                         CProjectTemplate& store, CDatumLib* datums, CTemplateEditor::DatumManager datumManager)
    : wxDialog(parent, wxID_ANY, U("项目模板管理"), wxDefaultPosition, wxSize(480, 440),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_manager(name, project, store, datums), m_datumManager(std::move(datumManager)) {
    m_list = new wxChoice(this, 1417);
    m_grid = new wxPropertyGrid(this, 1416, wxDefaultPosition, wxSize(-1, 260));
    // The model writes into m_grid but does not replace it: the dialog owns the grid as a child
    // window, and the model is a member, so it is destroyed before the base class destroys the
    // grid.
    m_gridModel = std::make_unique<CWxPropertyGrid>(m_grid, nullptr);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> kButtons[] = {{1006, "新建..."}, {1018, "修改..."}, {1007, "删除"}};
    for (const auto& [id, text] : kButtons) buttons->Add(new wxButton(this, id, U(text)), 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, U("&确定")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_list, 0, wxEXPAND | wxALL, 8);
    top->Add(m_grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); }, 1006);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChange(); }, 1018);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, 1007);
    // The choice goes to the manager first because ShowSummary takes the template name from there,
    // not from the list control.
    m_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_manager.Choose(m_list->GetStringSelection().utf8_string());
        ShowSummary();
    });
    FillTemplateList();
}

// Defined here, where CWxPropertyGrid is a complete type, as the unique_ptr member needs for
// deleting it.
CDlgProject::~CDlgProject() = default;

// Rebuilds the list from the manager and restores its selection. A negative row leaves nothing
// selected. SetSelection sends no choice event, so the summary has to be redrawn explicitly.
void CDlgProject::FillTemplateList() {
    m_manager.FillList();
    m_list->Clear();
    for (const std::string& name : m_manager.Names()) m_list->Append(U(name));
    if (const int row = m_manager.SelectedRow(); row >= 0) m_list->SetSelection(row);
    ShowSummary();
}

// Clears the grid first so that no properties of the previously shown template remain.
void CDlgProject::ShowSummary() {
    m_gridModel->Clear();
    m_manager.Store().FormatSummary(*m_gridModel, m_manager.GetTemplateName());
}

// Cancelling returns before Created is called, so the throwaway editor is dropped and the list
// stays as it was. After a success the list is refilled to take in the new name.
void CDlgProject::OnNew() {
    CTemplateEditor editor = m_manager.MakeNewEditor();
    if (!RunTemplateSheet(this, editor, m_datumManager)) return;
    m_manager.Created(editor);
    FillTemplateList();
}

// Changed is called after a cancel too, with ok false, so the manager hears of both outcomes. The
// list is not refilled here; only the summary is redrawn.
void CDlgProject::OnChange() {
    if (!m_manager.CanChange()) return;
    CTemplateEditor editor = m_manager.MakeChangeEditor();
    const bool ok = RunTemplateSheet(this, editor, m_datumManager);
    m_manager.Changed(editor, ok);
    ShowSummary();
}

void CDlgProject::OnDelete() {
    if (m_manager.Delete()) FillTemplateList();
}

// ---- project properties ----

CDlgPrjProperity::CDlgPrjProperity(wxWindow* parent, const CVestrelConfig& project, CProjectTemplate& store,
                                   CDatumLib* datums, CTemplateEditor::DatumManager datumManager)
    : wxDialog(parent, wxID_ANY, U("项目属性"), wxDefaultPosition, wxSize(480, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_properties(project, store), m_project(project), m_store(store), m_datums(datums),
      m_datumManager(std::move(datumManager)) {
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    // The value is held as std::string, not as a pointer, so the texts stay alive until the labels
    // are built from them.
    const std::tuple<int, const char*, std::string> kTexts[] = {
        {1405, "项目名称：", m_properties.ProjectName()},
        {1406, "项目路径：", m_properties.ProjectFolder()},
        {1407, "创建日期：", m_properties.CreatedText()}};
    for (const auto& [id, label, value] : kTexts) {
        grid->Add(new wxStaticText(this, wxID_ANY, U(label)));
        grid->Add(new wxStaticText(this, id, U(value)), 1, wxEXPAND);
    }
    grid->Add(new wxStaticText(this, wxID_ANY, U("项目模板：")), 0, wxALIGN_CENTER_VERTICAL);
    m_list = new wxChoice(this, 1208);
    grid->Add(m_list, 1, wxEXPAND);
    m_grid = new wxPropertyGrid(this, 1415, wxDefaultPosition, wxSize(-1, 240));
    m_gridModel = std::make_unique<CWxPropertyGrid>(m_grid, nullptr);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, 1355, U("修改模板...")));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, U("&确定")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    top->Add(m_grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    m_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_properties.Choose(m_list->GetStringSelection().utf8_string());
        ShowSummary();
    });
    // Opens the manager on the template selected here. The datum callback is passed as a copy, so
    // the button works again on the next press. TemplatesEdited must run before the refill, which
    // reads names and selection from m_properties; without a change the list is left alone.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CDlgProject manager(this, m_properties.GetSelectedTemplate(), &m_project, m_store, m_datums, m_datumManager);
        manager.ShowModal();
        m_properties.TemplatesEdited(manager.IsChanged());
        if (manager.IsChanged()) FillTemplateList();
    }, 1355);
    // Accept runs before the dialog ends, so a caller that sees wxID_OK can read the accepted
    // state from Result. Cancel keeps the standard handling and skips Accept.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_properties.Accept();
        EndModal(wxID_OK);
    }, wxID_OK);
    FillTemplateList();
}

CDlgPrjProperity::~CDlgPrjProperity() = default;

// Unlike the manager's version, this one does not ask for a rebuild first; it shows the names
// m_properties holds at the moment.
void CDlgPrjProperity::FillTemplateList() {
    m_list->Clear();
    for (const std::string& name : m_properties.Names()) m_list->Append(U(name));
    if (const int row = m_properties.SelectedRow(); row >= 0) m_list->SetSelection(row);
    ShowSummary();
}

void CDlgPrjProperity::ShowSummary() {
    m_gridModel->Clear();
    // The selected template may be absent from the list, giving a negative row; the grid then
    // stays empty.
    if (m_properties.SelectedRow() >= 0) m_store.FormatSummary(*m_gridModel, m_properties.GetSelectedTemplate());
}

}  // namespace docui
