#include "ui/processing/ProcessSettingsSheet.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>

#include "controls/MySheetNew.h"
#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "platform/Text.h"
#include "ui/processing/ProcessSettingsForm.h"
#include "ui/processing/SettingsPage.h"

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

std::vector<std::string> SatelliteItems() {
    std::vector<std::string> items{"Auto"};
    for (int i = 1; i <= 801; ++i) items.push_back(std::to_string(i));
    return items;
}

class CProcessSettingsSheet final : public CMySheetNew {
public:
    CProcessSettingsSheet(wxWindow* parent, ProcessSettingsForm& form)
        : CMySheetNew(parent, Wx("基线处理设置")), m_form(form) {
        BuildPages();
        FinishLayout();
        ToPages();
        Bind(wxEVT_BUTTON, &CProcessSettingsSheet::OnOk, this, wxID_OK);
    }

private:
    void BuildPages() {
        m_general = new CSettingsPage(GetBookCtrl());
        m_general->AddChoice(1208, "数据采样间隔(秒)：", m_form.intervalItems);
        m_general->AddEdit(1028, "高度截止角(度)：");
        m_general->AddChoice(1079, "参考卫星：", SatelliteItems());
        m_general->AddEdit(1064, "粗差容忍系数：");
        m_general->AddEdit(1082, "最小历元数：");
        m_general->AddEdit(1083, "最大历元数：");
        m_general->AddEdit(1235, "警告比率(Ratio)：");
        AddPage(m_general, Wx("常用设置"));

        m_rules = new CSettingsPage(GetBookCtrl());
        m_rules->AddEdit(1222, "最小观测时长(分钟)：");
        m_rules->AddEdit(1223, "最大观测距离(公里)：");
        m_rules->AddEdit(1438, "开始时间：");
        m_rules->AddEdit(1439, "结束时间：");
        m_rules->AddCheck(1259, " 启用失锁提示 (LLI)");
        m_rules->AddCheck(1437, " 启用基线起止时间");
        m_rules->FindWindow(1437)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableWindowTimes(); });
        AddPage(m_rules, Wx("导入规则"));

        m_atmosphere = new CSettingsPage(GetBookCtrl());
        m_atmosphere->AddChoice(1070, "对流层改正模型：", {"不改正", "Improved Hopfield ", "Saastamoinen "});
        m_atmosphere->AddChoice(1071, "电离层改正模型：", {"不改正", "自动"});
        m_atmosphere->AddEdit(1074, "温度(C)：");
        m_atmosphere->AddEdit(1075, "气压(mb)：");
        m_atmosphere->AddEdit(1076, "相对湿度(%)：");
        AddPage(m_atmosphere, Wx("对流层、电离层"));

        m_observables = new CSettingsPage(GetBookCtrl());
        m_observables->AddChoice(1015, "观测量组合：", StrategyTexts());
        m_observables->AddEdit(1268, "北斗时差(秒)：");
        m_observables->AddCheck(1274, "使用 &GPS 观测量");
        m_observables->AddCheck(1218, "使用 &BDS 观测量");
        m_observables->AddCheck(1219, "使用 &GLONASS 观测量");
        m_observables->AddCheck(1220, "使用 &GALILEO 观测量");
        AddPage(m_observables, Wx("观测量"));

        m_senior = new CSettingsPage(GetBookCtrl());
        m_senior->AddCheck(1220, "使用伪距进行解算 (静态基线)");
        m_senior->AddCheck(1221, "允许部分模糊度固定 (静态基线)");
        m_senior->AddCheck(1222, "检测钟差 (动态基线)");
        m_senior->AddCheck(1223, "解算结果校验 (动态基线)");
        m_senior->AddCheck(1439, "生成单差文件 (动态基线)");
        AddPage(m_senior, Wx("高级"));
    }

    void ToPages() {
        const ProcessSettingsForm& f = m_form;
        m_general->SetChoice(1208, f.intervalIndex);
        m_general->SetText(1028, std::to_string(f.elevationMaskDeg));
        m_general->SetChoice(1079, f.refSatellite >= 0 && f.refSatellite <= 801 ? f.refSatellite : 0);
        m_general->SetText(1064, FormatRealText(f.grossErrorFactor));
        m_general->SetText(1082, std::to_string(f.minEpochs));
        m_general->SetText(1083, std::to_string(f.maxEpochs));
        m_general->SetText(1235, FormatRealText(f.warningRatio));
        m_rules->SetText(1222, std::to_string(f.minDurationMin));
        m_rules->SetText(1223, FormatRealText(f.maxDistanceKm));
        m_rules->SetCheck(1259, f.lliCheck);
        m_rules->SetCheck(1437, f.timeWindowOn);
        m_rules->SetText(1438, FormatWindowTime(f.windowStart));
        m_rules->SetText(1439, FormatWindowTime(f.windowEnd));
        EnableWindowTimes();
        m_atmosphere->SetChoice(1070, f.tropoModel);
        m_atmosphere->SetChoice(1071, f.ionoModel);
        m_atmosphere->SetText(1074, FormatRealText(f.temperatureC));
        m_atmosphere->SetText(1075, FormatRealText(f.pressureMb));
        m_atmosphere->SetText(1076, FormatRealText(f.humidityPct));
        m_observables->SetChoice(1015, f.strategy);
        m_observables->SetText(1268, FormatRealText(f.bdsTimeOffsetS));
        m_observables->SetCheck(1274, f.useGps);
        m_observables->SetCheck(1218, f.useBds);
        m_observables->SetCheck(1219, f.useGlonass);
        m_observables->SetCheck(1220, f.useGalileo);
        m_senior->SetCheck(1220, f.usePseudorange);
        m_senior->SetCheck(1221, f.partialFixing);
        m_senior->SetCheck(1222, f.kinClockCheck);
        m_senior->SetCheck(1223, f.kinResultCheck);
        m_senior->SetCheck(1439, f.kinDiffFile);
    }

    void EnableWindowTimes() {
        const bool on = m_rules->GetCheck(1437) != 0;
        m_rules->Enable(1438, on);
        m_rules->Enable(1439, on);
    }

    // The message of the first edit that holds no number; empty when all do.
    std::string FromPages(ProcessSettingsForm& f) const {
        std::string message;
        f.intervalIndex = m_general->GetChoice(1208);
        f.refSatellite = std::max(0, m_general->GetChoice(1079));
        if (!ReadInt(*m_general, 1028, f.elevationMaskDeg, message) ||
            !ReadReal(*m_general, 1064, f.grossErrorFactor, message) ||
            !ReadInt(*m_general, 1082, f.minEpochs, message) || !ReadInt(*m_general, 1083, f.maxEpochs, message) ||
            !ReadReal(*m_general, 1235, f.warningRatio, message) ||
            !ReadInt(*m_rules, 1222, f.minDurationMin, message) ||
            !ReadReal(*m_rules, 1223, f.maxDistanceKm, message) ||
            !ReadReal(*m_atmosphere, 1074, f.temperatureC, message) ||
            !ReadReal(*m_atmosphere, 1075, f.pressureMb, message) ||
            !ReadReal(*m_atmosphere, 1076, f.humidityPct, message) ||
            !ReadReal(*m_observables, 1268, f.bdsTimeOffsetS, message))
            return message;
        f.lliCheck = m_rules->GetCheck(1259);
        f.timeWindowOn = m_rules->GetCheck(1437);
        if (f.timeWindowOn && (!ParseWindowTime(m_rules->GetText(1438), f.windowStart) ||
                               !ParseWindowTime(m_rules->GetText(1439), f.windowEnd)))
            return "yyyy/MM/dd HH:mm:ss";
        f.tropoModel = std::max(0, m_atmosphere->GetChoice(1070));
        f.ionoModel = std::max(0, m_atmosphere->GetChoice(1071));
        f.strategy = std::max(0, m_observables->GetChoice(1015));
        f.useGps = m_observables->GetCheck(1274);
        f.useBds = m_observables->GetCheck(1218);
        f.useGlonass = m_observables->GetCheck(1219);
        f.useGalileo = m_observables->GetCheck(1220);
        f.usePseudorange = m_senior->GetCheck(1220);
        f.partialFixing = m_senior->GetCheck(1221);
        f.kinClockCheck = m_senior->GetCheck(1222);
        f.kinResultCheck = m_senior->GetCheck(1223);
        f.kinDiffFile = m_senior->GetCheck(1439);
        return f.Validate();
    }

    void OnOk(wxCommandEvent&) {
        ProcessSettingsForm edited = m_form;
        const std::string message = FromPages(edited);
        if (!message.empty()) {
            ShowMessageBox(message, 1, false, false);
            return;
        }
        m_form = edited;
        EndModal(wxID_OK);
    }

    ProcessSettingsForm& m_form;
    CSettingsPage* m_general = nullptr;
    CSettingsPage* m_rules = nullptr;
    CSettingsPage* m_atmosphere = nullptr;
    CSettingsPage* m_observables = nullptr;
    CSettingsPage* m_senior = nullptr;
};

}  // namespace

bool EditProcessSettings(wxWindow* parent, CVestrelDoc& doc) {
    ProcessSettingsForm form;
    form.Load(*doc.GetBlProcessConfig());
    CProcessSettingsSheet sheet(parent, form);
    if (sheet.ShowModal() != wxID_OK) return false;
    form.Store(*doc.GetBlProcessConfig());
    doc.OnProcessSettingsChanged();
    return true;
}
