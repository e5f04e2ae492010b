/*
 * Builds three modal antenna dialogs in wxWidgets, each a thin view over an object that holds the
 * data and the rules: an editor, a manager and a chooser. The constructors copy values from that
 * object into the controls, and the OK handlers copy them back and let the object accept them. The
 * manager dialog opens the editor dialog on a local editor and passes it to the library manager
 * only after wxID_OK, so a cancelled edit has no effect. The editor and chooser belong to the
 * caller, receive the result and must outlive their dialog.
 */
#include "ui/document/AntennaDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/MessageBox.h"
#include "document/AntennaLib.h"
#include "platform/Text.h"

namespace docui {
namespace {

// Source literals and model strings are UTF-8, so text goes to the controls through here and comes
// back through utf8_string(). Bytes that are not valid UTF-8 give an empty string.
wxString U(const std::string& text) { return wxString::FromUTF8(text); }

// A number typed into a box; the box's old value when it is none.
double NumberOf(wxTextCtrl* box, double fallback) {
    // Trimmed first, because stod skips leading blanks but stops at trailing ones, which would
    // make the length check below fail.
    const std::string text = platform::Trim(box->GetValue().utf8_string());
    if (text.empty()) return fallback;
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        // The whole text must be a number: for "1.5m" stod returns 1.5 but uses only 3 of 4
        // characters, so the fallback is returned.
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        // Reached when stod finds no number, as in "abc", or one too large for a double, as in
        // "1e999".
        return fallback;
    }
}

// Boxes show four decimals, so 0.08546 appears as 0.0855; NumberOf later reads this shown text.
wxString Number(double value) { return U(platform::Format("%.4f", value)); }

// Adds two cells in turn and therefore needs a grid of two columns.
void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(parent, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
}

wxSizer* OkCancel(wxDialog* dialog) {
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(dialog, wxID_OK, U("&确定")));
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL, U("&取消")));
    // Realize() puts the buttons in the platform's order and must follow the AddButton calls.
    buttons->Realize();
    return buttons;
}

}  // namespace

// ---- editor ----

CAntAddDlg::CAntAddDlg(wxWindow* parent, CAntennaEditor& editor)
    : wxDialog(parent, wxID_ANY, U("天线"), wxDefaultPosition, wxSize(760, 330),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_editor(editor) {
    m_name = new wxTextCtrl(this, 1162, U(editor.name));
    // A locked name can still be read, so OnOk copies it back unchanged.
    m_name->Enable(editor.IsNameEditable());
    m_r0 = new wxTextCtrl(this, 1160, Number(editor.R0));
    m_h0 = new wxTextCtrl(this, 1161, Number(editor.h0));
    m_h1 = new wxTextCtrl(this, 1163, Number(editor.h1));
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    AddRow(grid, this, "天线类型:", m_name);
    AddRow(grid, this, "R0(m):", m_r0);
    AddRow(grid, this, "h0(m):", m_h0);
    AddRow(grid, this, "h1(m):", m_h1);

    auto* table = new wxListCtrl(this, 1452, wxDefaultPosition, wxSize(-1, 90), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    const std::vector<std::string> columns = CAntennaEditor::Columns();
    for (size_t c = 0; c < columns.size(); ++c) table->InsertColumn(long(c), U(columns[c]), wxLIST_FORMAT_CENTRE, 50);
    const auto rows = editor.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        // InsertItem creates the row with its first cell; SetItem can only fill cells of a row
        // that exists. The table is for display and is not read back in OnOk.
        table->InsertItem(long(r), U(rows[r][0]));
        for (size_t c = 1; c < rows[r].size(); ++c) table->SetItem(long(r), int(c), U(rows[r][c]));
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    top->Add(table, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(OkCancel(this), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    // Replaces the default handling of wxID_OK, which would close the dialog even when the editor
    // refuses the input.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

// The fields are copied before Accept() judges them, so after a refusal the editor holds the typed
// values, and these become the fallbacks of the next try. The dialog then stays open with the
// focus on the name.
void CAntAddDlg::OnOk() {
    m_editor.name = m_name->GetValue().utf8_string();
    m_editor.R0 = NumberOf(m_r0, m_editor.R0);
    m_editor.h0 = NumberOf(m_h0, m_editor.h0);
    m_editor.h1 = NumberOf(m_h1, m_editor.h1);
    if (!m_editor.Accept()) {
        m_name->SetFocus();
        return;
    }
    EndModal(wxID_OK);
}

// ---- manager ----

CAntManageDlg::CAntManageDlg(wxWindow* parent, CAntennaLib& library, ChooseFile chooseFile)
    : wxDialog(parent, wxID_ANY, U("GPS/GNSS天线管理"), wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_manager(library), m_chooseFile(std::move(chooseFile)) {
    m_names = new wxListBox(this, 1261);
    m_r0 = new wxStaticText(this, 1163, wxString());
    m_h0 = new wxStaticText(this, 1164, wxString());
    m_h1 = new wxStaticText(this, 1166, wxString());
    auto* values = new wxFlexGridSizer(2, 6, 6);
    AddRow(values, this, "R0(m):", m_r0);
    AddRow(values, this, "h0(m):", m_h0);
    AddRow(values, this, "h1(m):", m_h1);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    // The close button carries wxID_OK and has no handler below, as wxDialog itself ends the
    // dialog for that id.
    const std::pair<int, const char*> kButtons[] = {
        {1006, "&添加..."}, {1018, "&编辑..."}, {1007, "&删除"}, {1427, "导入..."}, {wxID_OK, "&关闭"}};
    for (const auto& [id, text] : kButtons) buttons->Add(new wxButton(this, id, U(text)), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->AddSpacer(8);
    buttons->Add(values);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_names, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxALL, 8);
    SetSizer(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, 1006);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, 1018);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, 1007);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, 1427);
    m_names->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const int row = m_names->GetSelection();
        if (row == wxNOT_FOUND) return;
        // The antenna is selected by name rather than by row, so the list and the manager need not
        // agree on positions.
        m_manager.Select(m_names->GetString(unsigned(row)).utf8_string());
        ShowCurrent();
    });
    Refill();
}

// Clear() also drops the selection; ShowCurrent() sets it again from the manager's current
// antenna.
void CAntManageDlg::Refill() {
    m_names->Clear();
    for (const std::string& name : m_manager.Refresh()) m_names->Append(U(name));
    ShowCurrent();
}

void CAntManageDlg::ShowCurrent() {
    if (m_manager.HasCurrent()) {
        const int row = m_names->FindString(U(m_manager.Current().name), true);
        // SetSelection sends no wxEVT_LISTBOX, so this does not call the list handler again.
        if (row != wxNOT_FOUND) m_names->SetSelection(row);
    }
    m_r0->SetLabel(U(m_manager.R0Text()));
    m_h0->SetLabel(U(m_manager.H0Text()));
    m_h1->SetLabel(U(m_manager.H1Text()));
}

void CAntManageDlg::OnAdd() {
    CAntennaEditor editor = m_manager.NewModelEditor();
    CAntAddDlg dialog(this, editor);
    if (dialog.ShowModal() != wxID_OK) return;
    // Looked up before Add(), so that adding a name already listed does not append a second row:
    // with rows A and B, adding B again leaves two.
    const bool existed = m_names->FindString(U(editor.name), true) != wxNOT_FOUND;
    if (!m_manager.Add(editor)) return;
    if (!existed) m_names->Append(U(editor.name));
    ShowCurrent();
}

void CAntManageDlg::OnEdit() {
    if (!m_manager.HasCurrent()) return;
    CAntennaEditor editor = m_manager.CurrentModelEditor();
    CAntAddDlg dialog(this, editor);
    if (dialog.ShowModal() != wxID_OK) return;
    m_manager.Edit(editor);
    ShowCurrent();
}

void CAntManageDlg::OnDelete() {
    if (m_manager.Delete()) Refill();
}

void CAntManageDlg::OnImport() {
    // Without a file chooser the import button does nothing; an empty path below counts as no file
    // chosen.
    if (!m_chooseFile) return;
    const std::string path = m_chooseFile("导入...", "ATX(*.atx)|*.atx");
    if (path.empty()) return;
    m_manager.Import(path);
    Refill();
}

// ---- chooser ----

CAntChangeDlg::CAntChangeDlg(wxWindow* parent, CAntennaChooser& chooser)
    : wxDialog(parent, wxID_ANY, U("天线")), m_chooser(chooser) {
    m_type = new wxComboBox(this, 1170, wxString(), wxDefaultPosition, wxSize(260, -1));
    for (const std::string& name : chooser.Names()) m_type->Append(U(name));
    // A negative row means that no listed type is selected, and the box stays blank.
    if (const int row = chooser.SelectedRow(); row >= 0) m_type->SetSelection(row);
    m_kind = new wxChoice(this, 1168);
    for (const std::string& name : CAntennaChooser::KindNames()) m_kind->Append(U(name));
    // A kind outside 0 to 2 falls back to the first entry, so 3 and -1 both select row 0.
    m_kind->SetSelection(chooser.Kind() >= 0 && chooser.Kind() <= 2 ? chooser.Kind() : 0);
    m_height = new wxTextCtrl(this, 1167, Number(chooser.Height()));
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    AddRow(grid, this, "天线类型:", m_type);
    AddRow(grid, this, "测量到:", m_kind);
    AddRow(grid, this, "测量值(m):", m_height);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    top->Add(OkCancel(this), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CAntChangeDlg::OnOk() {
    // Passes the text of the combo box and not its row, so a typed name missing from the list is
    // handed on too. A height that is not a number keeps the chooser's old one.
    m_chooser.Accept(m_type->GetValue().utf8_string(), m_kind->GetSelection(),
                     NumberOf(m_height, m_chooser.Height()));
    EndModal(wxID_OK);
}

}  // namespace docui
