/*
 * Shows the report sections as grouped check boxes and turns the user's choice back into a bit
 * mask. The mask is unpacked into a form with one switch per bit, and the dialog builds its boxes
 * from a fixed table and sets them from those switches. OK copies the boxes back into the form,
 * from which the caller's mask is rebuilt. Cancel leaves the mask alone.
 */
#include "ui/reports/AdjustReportSetDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "ui/reports/AdjustReportSetForm.h"

namespace {

wxString Wx(const char* text) { return wxString::FromUTF8(text); }

struct Box {
    int bit;
    const char* label;
};
struct Group {
    const char* title;
    std::vector<Box> boxes;  // in tab order
};

// The number is the mask bit, which indexes both the switches and the control ids. The order shown
// may differ from the bit order: bit 7 stands between 4 and 5. Each bit from 0 to 14 must appear
// once.
const Group kGroups[] = {
    {"基本内容", {{0, "项目属性"}, {1, "坐标系统"}, {2, "基线状况"}}},
    {"自由网平差", {{3, "平差参数"}, {4, "基线校正"}, {7, "自由网平差坐标"}, {5, "Tau 表"}, {6, "Tau 图"}}},
    {"3D约束网平差", {{8, "平差参数"}, {9, "3D网平差坐标"}}},
    {"2D约束网平差", {{10, "平差参数"}, {11, "2D网平差距离"}, {12, "2D网平差坐标"}}},
    {"高程拟合", {{13, "平差参数"}, {14, "高程拟合坐标"}}},
};

class CAdjustReportSetDlg final : public wxDialog {
public:
    CAdjustReportSetDlg(wxWindow* parent, AdjustReportSetForm& form)
        : wxDialog(parent, wxID_ANY, Wx("网平差报告设置")), m_form(form) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        for (const Group& group : kGroups) {
            auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Wx(group.title));
            auto* grid = new wxGridSizer(3, 4, 12);
            for (const Box& b : group.boxes) {
                auto* check = new wxCheckBox(box->GetStaticBox(), kAdjustReportBoxIds[size_t(b.bit)], Wx(b.label));
                check->SetValue(m_form.flags[size_t(b.bit)] != 0);
                grid->Add(check);
            }
            box->Add(grid, 0, wxALL, 4);
            top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
        }
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        auto* ok = new wxButton(this, wxID_OK, Wx("&确定"));
        ok->SetDefault();
        buttons->Add(ok, 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, Wx("&取消")));
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);
        Bind(wxEVT_BUTTON, &CAdjustReportSetDlg::OnOk, this, wxID_OK);
    }

private:
    void OnOk(wxCommandEvent&) {
        // FindWindow searches child windows too, so it finds the boxes inside the group frames. A
        // bit without a box would keep its loaded value.
        for (size_t bit = 0; bit < m_form.flags.size(); ++bit)
            if (auto* check = wxDynamicCast(FindWindow(kAdjustReportBoxIds[bit]), wxCheckBox))
                m_form.flags[bit] = check->GetValue() ? 1 : 0;
        EndModal(wxID_OK);
    }

    // Refers to the caller's form, which must outlive the dialog.
    AdjustReportSetForm& m_form;
};

}  // namespace

bool EditAdjustReportSections(wxWindow* parent, uint32_t& mask) {
    AdjustReportSetForm form;
    form.Load(mask);
    CAdjustReportSetDlg dialog(parent, form);
    if (dialog.ShowModal() != wxID_OK) return false;
    mask = form.Mask();
    return true;
}
