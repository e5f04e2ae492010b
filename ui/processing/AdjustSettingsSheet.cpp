#include "ui/processing/AdjustSettingsSheet.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "controls/MySheetNew.h"
#include "controls/NumEdit.h"
#include "controls/NumEditText.h"
#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "ui/processing/AdjustSettingsForm.h"
#include "ui/processing/ProcessSettingsForm.h"
#include "ui/processing/SettingsPage.h"

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

constexpr int kModel2DIds[] = {1131, 1152, 1159};
constexpr int kHeightModelIds[] = {1132, 1133, 1134};

class CAdjustSettingsSheet final : public CMySheetNew {
public:
    CAdjustSettingsSheet(wxWindow* parent, AdjustSettingsForm& form)
        : CMySheetNew(parent, Wx("网平差设置")), m_form(form) {
        m_general = new CSettingsPage(GetBookCtrl());
        m_meridian = new CNumEdit(m_general, 1106, numedit::kLongitude);
        m_general->GetSizer()->Insert(0, new wxStaticText(m_general, wxID_ANY, Wx("中央子午线：")), 0, wxLEFT | wxTOP, 10);
        // As wide as the page: a meridian with its five decimals was cut off.
        m_general->GetSizer()->Insert(1, m_meridian, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        m_general->AddChoice(1208, "置信度：", AdjustSettingsForm::ConfidenceTexts());
        m_general->AddNote("平差选择");
        m_general->AddCheck(1024, "3D ");
        m_general->AddCheck(1025, "2D");
        m_general->AddCheck(1026, "高程拟合");
        m_general->AddNote("其他");
        m_general->AddCheck(1115, " 清除历史结果");
        AddPage(m_general, Wx("平差设置"));

        m_free = new CSettingsPage(GetBookCtrl());
        m_free->AddChoice(1155, "自由网平差固定点：", m_form.fixedPointItems);
        m_free->AddEdit(1156, "协方差比例系数：");
        m_free->AddNote("提示\n 协方差比例系数 - x 检验 ;\n 单基线方差比例系数 - t 检验");
        m_free->AddCheck(1192, "不输出 X 检验 和 T 检验的结果");
        AddPage(m_free, Wx("自由网平差"));

        m_plane = new CSettingsPage(GetBookCtrl());
        m_plane->AddRadio(1131, "平移+旋转+缩放", true);
        m_plane->AddRadio(1152, "平移+旋转", false);
        m_plane->AddRadio(1159, "平移+缩放", false);
        AddPage(m_plane, Wx("2D 平差"));

        m_height = new CSettingsPage(GetBookCtrl());
        m_height->AddRadio(1132, "固定差(h=h0+a)", true);
        m_height->AddRadio(1133, "平面拟合(h=h0+a+bx+cy)", false);
        m_height->AddRadio(1134, "曲面拟合(h=h0+a+bx+cy+dxx+exy+fyy) ", false);
        AddPage(m_height, Wx("高程拟合"));

        FinishLayout();
        ToPages();
        Bind(wxEVT_BUTTON, &CAdjustSettingsSheet::OnOk, this, wxID_OK);
    }

private:
    void ToPages() {
        const AdjustSettingsForm& f = m_form;
        m_general->SetCheck(1024, f.run3D);
        m_general->SetCheck(1025, f.run2D);
        m_general->SetCheck(1026, f.runHeightFit);
        m_general->SetCheck(1115, f.clearPrevious);
        m_general->SetChoice(1208, f.confidenceLevel >= 0 && f.confidenceLevel <= 2 ? f.confidenceLevel : 1);
        m_meridian->SetNumber(f.centralMeridian);
        // A fixed point beyond the stations shows no entry; the adjustment ignores it.
        m_free->SetChoice(1155, f.fixedPoint >= 0 && f.fixedPoint < int(f.fixedPointItems.size()) ? f.fixedPoint : -1);
        m_free->SetText(1156, FormatRealText(f.covarianceScale));
        m_free->SetCheck(1192, f.noTestOutput);
        if (f.model2D >= 0 && f.model2D <= 2) m_plane->SetCheck(kModel2DIds[f.model2D], 1);
        if (f.heightModel >= 0 && f.heightModel <= 2) m_height->SetCheck(kHeightModelIds[f.heightModel], 1);
    }

    std::string FromPages(AdjustSettingsForm& f) const {
        std::string message;
        if (!ReadReal(*m_free, 1156, f.covarianceScale, message)) return message;
        f.run3D = m_general->GetCheck(1024);
        f.run2D = m_general->GetCheck(1025);
        f.runHeightFit = m_general->GetCheck(1026);
        f.clearPrevious = m_general->GetCheck(1115);
        f.confidenceLevel = std::max(0, m_general->GetChoice(1208));
        m_meridian->FinishEditing();
        f.centralMeridian = m_meridian->GetNumber();
        if (const int chosen = m_free->GetChoice(1155); chosen >= 0) f.fixedPoint = chosen;
        f.noTestOutput = m_free->GetCheck(1192);
        for (int i = 0; i < 3; ++i) {
            if (m_plane->GetCheck(kModel2DIds[i])) f.model2D = i;
            if (m_height->GetCheck(kHeightModelIds[i])) f.heightModel = i;
        }
        return f.Validate();
    }

    void OnOk(wxCommandEvent&) {
        AdjustSettingsForm edited = m_form;
        const std::string message = FromPages(edited);
        if (!message.empty()) {
            ShowMessageBox(message, 1, false, false);
            return;
        }
        m_form = edited;
        EndModal(wxID_OK);
    }

    AdjustSettingsForm& m_form;
    CSettingsPage* m_general = nullptr;
    CNumEdit* m_meridian = nullptr;
    CSettingsPage* m_free = nullptr;
    CSettingsPage* m_plane = nullptr;
    CSettingsPage* m_height = nullptr;
};

}  // namespace

bool EditAdjustSettings(wxWindow* parent, CVestrelDoc& doc) {
    AdjustSettingsForm form;
    form.Load(doc);
    CAdjustSettingsSheet sheet(parent, form);
    if (sheet.ShowModal() != wxID_OK) return false;
    form.Store(doc);
    return true;
}
