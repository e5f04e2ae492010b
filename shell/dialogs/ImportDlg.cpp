/*
 * Builds the filter text for choosing observation files and the modal dialog that asks for their
 * format and whether they are static or kinematic. ImportWildcard works from the import type alone
 * and touches no window. The dialog keeps no copy of the choices: FormatRow and IsKinematic read
 * the live controls, so call them after the dialog closes but before it is destroyed.
 */
#include "shell/dialogs/ImportDlg.h"

#include "core/EnumTexts.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <vector>

namespace {

// Strips spaces only; tabs stay. Text of nothing but spaces gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

constexpr const char* kAllFilesEntry = "其他(*.*)|*.*";

}  // namespace

// Splits the filter at its bars, then rebuilds it pair by pair with tidied patterns. For a type
// other than 1, "A|*.x; *.y||" becomes "A|*.x;*.y|其他(*.*)|*.*".
std::string ImportWildcard(int importType) {
    // The filter text: display text and pattern list, in turns, between bars.
    std::vector<std::string> parts;
    const std::string filter = GetObsFileFilter(importType);
    for (size_t start = 0; start < filter.size();) {
        // The clamp turns "not found" into the text's end, so a last piece without a closing bar
        // is kept and the loop ends.
        const size_t bar = std::min(filter.find('|', start), filter.size());
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::string out;
    // A last label without a pattern list is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (size_t start = 0; start <= parts[i + 1].size();) {
            const size_t semicolon = std::min(parts[i + 1].find(';', start), parts[i + 1].size());
            const std::string pattern = Trimmed(parts[i + 1].substr(start, semicolon - start));
            if (!pattern.empty()) patterns += (patterns.empty() ? "" : ";") + pattern;
            start = semicolon + 1;
        }
        // The receiver writes its raw observations into NovAtel-framed logs
        // named *.gps or *.dat as often as *.vrx.
        std::string label = parts[i];
        if (importType == 1 && i == 0) {
            patterns += ";*.gps;*.dat";
            label = "GNSS 观测数据 (*.vrx;*.gps;*.dat)";
        }
        if (!out.empty()) out += "|";
        out += label + "|" + patterns;
    }
    // The search includes the bar so that "(*.*)" inside a label does not count as a catch-all
    // entry. An empty filter yields the catch-all alone.
    if (out.find("|*.*") == std::string::npos) out += (out.empty() ? "" : "|") + std::string(kAllFilesEntry);
    return out;
}

CImportDlg::CImportDlg(wxWindow* parent, int formatRow, bool kinematic)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("导入")) {
    SetToolTip(wxString::FromUTF8("请选择观测文件."));
    const wxString kinds[] = {wxString::FromUTF8("静态数据"), wxString::FromUTF8("动态数据")};
    m_kind = new wxRadioBox(this, 1420, wxString::FromUTF8("数据属性"), wxDefaultPosition, wxDefaultSize, 2, kinds);
    m_kind->SetSelection(kinematic ? 1 : 0);
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8("数据格式"));
    m_formats = new wxListBox(formats->GetStaticBox(), 1157, wxDefaultPosition, wxSize(260, 90));
    for (const char* name : kFormatNames) m_formats->Append(wxString::FromUTF8(name));
    // A row out of range leaves nothing selected.
    if (formatRow >= 0 && formatRow < int(m_formats->GetCount())) m_formats->SetSelection(formatRow);
    formats->Add(m_formats, 1, wxEXPAND | wxALL, 4);
    // A double click accepts the row under the cursor.
    m_formats->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_kind, 0, wxEXPAND | wxALL, 8);
    top->Add(formats, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("&确定")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

// Index into kFormatNames, or wxNOT_FOUND (-1) when no row is selected, which OK does not prevent.
int CImportDlg::FormatRow() const { return m_formats->GetSelection(); }

// Depends on the order of kinds in the constructor: 0 static, 1 kinematic.
bool CImportDlg::IsKinematic() const { return m_kind->GetSelection() == 1; }
