// The template manager, its six editor pages and the project properties
// dialog without their windows: what each shows, what it refuses and with
// which words, and what OK writes into the template store or the project.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CDatumLib;
class CProjectTemplate;
class CVestrelConfig;
struct TORVIN_DATUM;

// The store keeps 63 bytes of a text: input longer than that is cut before
// the character that would not fit whole (a Chinese name keeps 21 characters).
inline constexpr size_t kTemplateTextBytes = 63;
std::string LimitTemplateText(const std::string& text);

// The 49 zone entries of the time page: "%d:00" and "%d:30" for -11 to 12,
// and "5:45" after the entries of 5.
std::vector<std::string> TemplateZoneTexts();
// The computer's offset from UTC as a zone text ("8:00", "-3:30").
std::string ComputerZoneText();
// 100 x the hours of a zone text, to the nearest whole, halves away from zero.
int ZoneTextToHundredths(const std::string& text);

// The reference rows of the network page for a grade.
struct GradeReference {
    std::string labels[5];  // "" for a hidden row
    double values[5] = {};
    bool errorsEditable = false;  // the fixed and proportional error boxes
};
GradeReference ReferenceOfGrade(int grade);

// What the six pages hold, in sheet order.
struct TemplatePageValues {
    // "项目细节"
    std::string name;
    std::string device = " ";
    std::string surveyor = "未知";
    std::string processor = "未知";
    std::string verticalDatum = "None";
    // "项目基准"
    std::string datumName = "Unknown";
    std::string projectionName = "Unknown";
    std::string centralMeridian = "0";
    std::string geoid = "None";
    // "时间系统"
    int timeSystem = 0;
    std::string zoneText;
    int leapSeconds = 18;
    // "单位格式"
    int angleFormat = 0;
    int timeFormat = 0;
    // "导入规则"
    double samplingSeconds = 5.0;
    int minDurationMin = 5;
    double maxDistanceKm = 100.0;
    int stationDistanceM = 5;
    // "控制网等级"
    int grade = 14;
    double fixedErrorMm = 5.0;
    double scaleErrorPpm = 3.0;
};

// The property sheet "项目模板": creating a template (empty name) or
// changing the named one.
class CTemplateEditor {
public:
    // The datum manager: started on a name, true with the chosen name on OK.
    using DatumManager = std::function<bool(const std::string& name, std::string& chosen)>;

    CTemplateEditor(bool creating, const std::string& name, CProjectTemplate& store, CDatumLib* datums,
                    const std::string& computerZone = ComputerZoneText());

    bool IsCreating() const { return m_creating; }
    TemplatePageValues& Values() { return m_values; }
    const TemplatePageValues& Values() const { return m_values; }
    bool ZoneListEnabled() const { return m_values.timeSystem == 2; }
    bool HasShownDatum() const { return m_datumShown; }

    // The coordinate-system page shows a library record.
    void ShowDatum(const TORVIN_DATUM& datum);
    // The page's "编辑..." button: the manager on the shown name.
    void EditDatum(const DatumManager& manager);
    // "重置": the grade's default errors.
    void ResetErrors();

    // The base page's check on applying: empty when accepted, else the
    // message shown (the name box then takes the focus).
    std::string CheckBasePage() const;
    // OK of the sheet: checks, then adds or updates the template. False,
    // with its message shown, when the base page refuses.
    bool Apply();

private:
    bool m_creating;
    CProjectTemplate& m_store;
    CDatumLib* m_datums;
    TemplatePageValues m_values;
    std::string m_startDatumName;
    bool m_datumShown = false;
};

// The template manager "项目模板管理".
class CTemplateManager {
public:
    CTemplateManager(const std::string& name, const CVestrelConfig* project, CProjectTemplate& store,
                     CDatumLib* datums);

    // The combo list: every name in store order; the current one (or the
    // first, which then becomes current) is selected.
    std::vector<std::string> Names() const;
    int SelectedRow() const;
    void FillList();
    void Choose(const std::string& name) { m_current = name; }

    const std::string& GetTemplateName() const { return m_current; }
    bool IsChanged() const { return m_changed; }

    // "新建...": the sheet in creating mode; after its OK, Created.
    CTemplateEditor MakeNewEditor() const;
    void Created(const CTemplateEditor& editor);
    // "修改...": false (with its message) when no template is current.
    bool CanChange() const;
    CTemplateEditor MakeChangeEditor() const;
    // After the change sheet closed: OK always counts as a change; Cancel
    // only when the coordinate-system page showed a record (its manager
    // may have rewritten the template).
    void Changed(const CTemplateEditor& editor, bool ok);
    // "删除": the refusals and the question; true when removed.
    bool Delete();

    CProjectTemplate& Store() const { return m_store; }
    CDatumLib* Datums() const { return m_datums; }

private:
    std::string m_current;
    const CVestrelConfig* m_project;
    CProjectTemplate& m_store;
    CDatumLib* m_datums;
    bool m_changed = false;
};

// The project properties dialog "项目属性".
class CProjectProperties {
public:
    CProjectProperties(const CVestrelConfig& project, CProjectTemplate& store);

    std::string ProjectName() const;
    std::string ProjectFolder() const;
    std::string CreatedText() const;
    std::vector<std::string> Names() const;
    int SelectedRow() const;  // -1 when the chosen template is not in the store

    void Choose(const std::string& name) { m_chosen = name; }
    // The template manager ran from "修改模板..." and reported this.
    void TemplatesEdited(bool changed);
    // OK.
    void Accept();

    const std::string& GetSelectedTemplate() const { return m_chosen; }
    bool IsTemplateChanged() const { return m_templateChanged; }
    bool IsTemplateEdited() const { return m_templatesEdited; }

private:
    const CVestrelConfig& m_project;
    CProjectTemplate& m_store;
    std::string m_chosen;
    bool m_templateChanged = false;
    bool m_templatesEdited = false;
};

// Message texts of these dialogs.
inline constexpr const char* kSelectTemplateText = "请选择一个项目模板";
inline constexpr const char* kTemplateInUseText = "当前项目正在使用的模板，禁止删除！";
inline constexpr const char* kLastTemplateText = "最后一个模板，禁止删除！";
inline constexpr const char* kDeleteTemplateQuestion = "可能会有项目使用该模板，确实要删除吗？";
inline constexpr const char* kEnterTemplateNameText = "请输入模板名称";
inline constexpr const char* kTemplateExistsText = "模板名称“%s”已经存在，请重新输入！";
inline constexpr const char* kTemplateDatumGoneText =
    "项目模板使用的坐标系“%s”已经被删除，重新设置为坐标系“%s”，请确认参数！";
