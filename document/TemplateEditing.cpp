/*
 * Carries the logic behind the template dialogs. CTemplateEditor copies a template into m_values,
 * lets the pages change that copy, and writes it to the store in Apply. CTemplateManager lists and
 * deletes templates and makes the editors, while CProjectProperties tracks which template the
 * project should use. They work on a shared CProjectTemplate, and listing names moves its cursor,
 * so code that reads fields through the getters has to call Select first.
 */
#include "document/TemplateEditing.h"

#include <cmath>
#include <ctime>

#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "core/MessageBox.h"
#include "core/TorvinDatum.h"
#include "core/Utilities.h"
#include "document/DatumLib.h"
#include "document/ProjectTemplate.h"
#include "model/SurveySpec.h"
#include "model/VestrelConfig.h"
#include "platform/Text.h"

std::string LimitTemplateText(const std::string& text) {
    if (text.size() <= kTemplateTextBytes) return text;
    // The text is longer than this here, so text[n] below is in range: it is the first byte to be
    // dropped, and a continuation byte there means the cut would split a character.
    size_t n = kTemplateTextBytes;
    // Back to the first byte of the character that would be cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Gives 24 hours with two entries each plus 5:45, 49 rows in all. The hours -11 to 4 fill rows 0
// to 31, so 5:00, 5:30 and 5:45 are rows 32 to 34 and 6:00 is row 35.
std::vector<std::string> TemplateZoneTexts() {
    std::vector<std::string> zones;
    for (int h = -11; h <= 12; ++h) {
        zones.push_back(platform::Format("%d:00", h));
        zones.push_back(platform::Format("%d:30", h));
        if (h == 5) zones.push_back("5:45");
    }
    return zones;
}

std::string ComputerZoneText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return "0:00";
    // tm_gmtoff is in seconds east of UTC and includes daylight saving time in force now: 28800
    // gives 8.0 hours and 20700 gives 5.75.
    return FormatHours(static_cast<double>(local.tm_gmtoff) / 3600.0);
}

int ZoneTextToHundredths(const std::string& text) {
    // Rounds instead of truncating, so a product just under a whole number is not lowered by one;
    // 5.75 hours gives 575, the unit the store keeps.
    return static_cast<int>(std::lround(100.0 * ParseHours(text)));
}

GradeReference ReferenceOfGrade(int grade) {
    // Built on the first call and shared by later ones.
    static const SurveySpecTable table;
    GradeReference ref;
    table.GetSpecValues(grade, ref.values[0], ref.values[1], ref.values[2], ref.values[3], ref.values[4]);
    const std::string fixed = "固定误差(mm):", scale = "比例误差系数(ppm):", distance = "相邻点间平均距离(km):",
                      weakest = "最弱边相对中误差(1/*):", azimuth = "基线方位中误差(\"):";
    // This range has to be tested first, because the grade <= 27 branch below would otherwise take
    // 6 to 9 as well. Labels pair with values by index: grade 7 leaves here with three, grade 10
    // gets four and grade 34 gets five.
    if (grade >= 6 && grade <= 9) {
        ref.labels[0] = "相邻点基线水平中误差(mm):";
        ref.labels[1] = "相邻点基线垂直中误差(mm):";
        ref.labels[2] = distance;
        ref.errorsEditable = true;
        return ref;
    }
    ref.labels[0] = fixed;
    ref.labels[1] = scale;
    if (grade <= 5) {
        ref.labels[2] = distance;
    } else if (grade <= 27) {
        ref.labels[2] = distance;
        ref.labels[3] = weakest;
    } else if (grade <= 33) {
        ref.labels[2] = azimuth;
        ref.labels[3] = weakest;
    } else {
        ref.labels[2] = azimuth;
        ref.labels[3] = "约束点间边长相对中误差(1/*):";
        ref.labels[4] = weakest;
    }
    return ref;
}

// ---- the editor pages ----

CTemplateEditor::CTemplateEditor(bool creating, const std::string& name, CProjectTemplate& store,
                                 CDatumLib* datums, const std::string& computerZone)
    : m_creating(creating), m_store(store), m_datums(datums) {
    m_values.name = LimitTemplateText(name);
    m_values.zoneText = computerZone;
    if (creating) {
        TORVIN_DATUM current;
        if (m_datums && m_datums->GetCurrent(current)) ShowDatum(current);
        return;
    }
    // The getters below read the store's current template, so Select must come first. For an
    // unknown name the page keeps its defaults apart from the name and the computer's zone.
    if (!m_store.Select(m_values.name)) return;
    m_values.device = m_store.GetDevice();
    m_startDatumName = m_store.GetDatumName();
    m_values.datumName = m_startDatumName;
    m_values.timeSystem = m_store.GetTimeSystem();
    m_values.zoneText = FormatHours(m_store.GetTimeZone() / 100.0);
    m_values.leapSeconds = m_store.GetLeapSeconds();
    m_values.timeFormat = m_store.GetTimeFormat();
    const int angle = m_store.GetAngleFormat();
    // A stored value other than 0 or 1 appears as 0, and Apply then stores that 0.
    m_values.angleFormat = angle == 0 || angle == 1 ? angle : 0;
    // Milliseconds become seconds for the page, 15000 giving 15.0; Apply converts them back.
    m_values.samplingSeconds = m_store.GetSamplingInterval() / 1000.0;
    m_values.minDurationMin = m_store.GetMinDuration();
    m_values.maxDistanceKm = m_store.GetMaxDistance();
    m_values.stationDistanceM = m_store.GetStationDistance();
    m_values.grade = m_store.GetGrade();
    m_values.fixedErrorMm = m_store.GetFixedError();
    m_values.scaleErrorPpm = m_store.GetScaleError();
    TORVIN_DATUM query, datum;
    query.name = m_startDatumName;
    // If the library has no such record, the stored name stays on the page and the fields filled
    // by ShowDatum keep their defaults.
    if (m_datums && m_datums->GetDatum(query, datum)) ShowDatum(datum);
}

void CTemplateEditor::ShowDatum(const TORVIN_DATUM& datum) {
    m_datumShown = true;
    m_values.datumName = datum.name.Str();
    m_values.centralMeridian = datum.centralMeridianText.Str();
    m_values.projectionName = GetProjectionName(datum.projectionType);
    const std::string geoid = datum.geoidModel.Str();
    m_values.geoid = geoid == "0" ? "None" : GetFileNameExt(geoid);
}

void CTemplateEditor::EditDatum(const DatumManager& manager) {
    if (!m_datums || !manager) return;
    std::string chosen;
    const bool ok = manager(m_values.datumName, chosen);
    int index = 0;
    TORVIN_DATUM first;
    // Checked even when the manager was cancelled, since records may have been deleted in it by
    // then. An empty library has no first record, and the template then keeps its old name.
    if (!m_creating && !m_datums->FindIndex(m_startDatumName, index) && m_datums->GetFirst(first)) {
        // The template's coordinate system went in the manager: the template
        // takes the first one left, and the user is told to check it.
        m_store.SetDatumName(m_values.name, first.name.Str());
        ShowMessageBox(platform::Format(kTemplateDatumGoneText, m_startDatumName.c_str(), first.name.c_str()), 2,
                       false, false);
        ShowDatum(first);
    }
    TORVIN_DATUM query, datum;
    query.name = chosen;
    // A confirmed choice is shown last, so it wins over the replacement above. It changes the page
    // alone until Apply, whereas the replacement has already gone to the store.
    if (ok && m_datums->GetDatum(query, datum)) ShowDatum(datum);
}

void CTemplateEditor::ResetErrors() {
    m_values.fixedErrorMm = 5.0;
    m_values.scaleErrorPpm = 3.0;
}

// An empty result means the page may be applied. The clash test is for new templates, because a
// changed one is expected to be in the store already.
std::string CTemplateEditor::CheckBasePage() const {
    const std::string name = LimitTemplateText(m_values.name);
    if (name.empty()) return kEnterTemplateNameText;
    if (m_creating && m_store.Exists(name)) return platform::Format(kTemplateExistsText, name.c_str());
    return {};
}

bool CTemplateEditor::Apply() {
    // Cut before the check, so the name tested, the name stored and the one Created later reads
    // from Values are the same.
    m_values.name = LimitTemplateText(m_values.name);
    m_values.device = LimitTemplateText(m_values.device);
    if (const std::string refusal = CheckBasePage(); !refusal.empty()) {
        ShowMessageBox(refusal, 0, false, false);
        return false;
    }
    const TemplatePageValues& v = m_values;
    const int zone = ZoneTextToHundredths(v.zoneText);
    // Truncates to whole milliseconds: 1.2345 s becomes 1234. The distance below likewise loses
    // its fraction, 12.7 km becoming 12.
    const int samplingMs = static_cast<int>(v.samplingSeconds * 1000.0);
    const int maxDistance = static_cast<int>(v.maxDistanceKm);
    if (m_creating)
        return m_store.Add(v.name, v.device, v.datumName, v.timeSystem, zone, v.leapSeconds, samplingMs,
                           v.minDurationMin, maxDistance, v.stationDistanceM, v.grade, v.fixedErrorMm,
                           v.scaleErrorPpm, v.timeFormat, v.angleFormat);
    return m_store.Update(v.name, v.device, v.datumName, v.timeSystem, zone, v.leapSeconds, samplingMs,
                          v.minDurationMin, maxDistance, v.stationDistanceM, v.grade, v.fixedErrorMm,
                          v.scaleErrorPpm, v.timeFormat, v.angleFormat);
}

// ---- the manager ----

CTemplateManager::CTemplateManager(const std::string& name, const CVestrelConfig* project, CProjectTemplate& store,
                                   CDatumLib* datums)
    : m_current(name), m_project(project), m_store(store), m_datums(datums) {
    FillList();
}

// Walks the store's own cursor and leaves it past the end, which also ends an earlier Select.
std::vector<std::string> CTemplateManager::Names() const {
    std::vector<std::string> names;
    std::string name;
    for (bool more = m_store.GetFirstName(name); more; more = m_store.GetNextName(name)) names.push_back(name);
    return names;
}

int CTemplateManager::SelectedRow() const {
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == m_current) return static_cast<int>(i);
    return -1;
}

// Keeps the current name while it is still listed and falls back to the first one otherwise; with
// an empty store it stays unchanged.
void CTemplateManager::FillList() {
    const std::vector<std::string> names = Names();
    if (!names.empty() && SelectedRow() < 0) m_current = names.front();
}

CTemplateEditor CTemplateManager::MakeNewEditor() const { return CTemplateEditor(true, "", m_store, m_datums); }

// Meant for an editor whose Apply succeeded, since its name becomes the selection without a
// lookup.
void CTemplateManager::Created(const CTemplateEditor& editor) {
    m_current = editor.Values().name;
    m_changed = true;
}

bool CTemplateManager::CanChange() const {
    if (!m_current.empty()) return true;
    ShowMessageBox(kSelectTemplateText, 0, false, false);
    return false;
}

CTemplateEditor CTemplateManager::MakeChangeEditor() const {
    return CTemplateEditor(false, m_current, m_store, m_datums);
}

void CTemplateManager::Changed(const CTemplateEditor& editor, bool ok) {
    // A cancelled editor can count too, because EditDatum may have written a replacement datum to
    // the store before the cancel.
    if (ok || editor.HasShownDatum()) m_changed = true;
}

bool CTemplateManager::Delete() {
    if (m_current.empty() || SelectedRow() < 0) {
        ShowMessageBox(kSelectTemplateText, 0, false, false);
        return false;
    }
    if (m_project && m_project->GetTemplateName() == m_current) {
        ShowMessageBox(kTemplateInUseText, 0, false, false);
        return false;
    }
    // Keeps at least one template in the store.
    if (m_store.GetCount() <= 1) {
        ShowMessageBox(kLastTemplateText, 0, false, false);
        return false;
    }
    if (ShowMessageBox(kDeleteTemplateQuestion, 1, true, false) != 1) return false;
    m_store.Remove(m_current);
    // Falls back to the project's template; FillList takes the first one when that is empty or no
    // longer listed.
    m_current = m_project ? m_project->GetTemplateName() : std::string();
    FillList();
    m_changed = true;
    return true;
}

// ---- project properties ----

CProjectProperties::CProjectProperties(const CVestrelConfig& project, CProjectTemplate& store)
    : m_project(project), m_store(store), m_chosen(project.GetTemplateName()) {}

std::string CProjectProperties::ProjectName() const { return m_project.GetProjectName(); }
std::string CProjectProperties::ProjectFolder() const { return m_project.GetProjectFolder(); }
std::string CProjectProperties::CreatedText() const { return m_project.GetCreatedText(); }

std::vector<std::string> CProjectProperties::Names() const {
    std::vector<std::string> names;
    std::string name;
    for (bool more = m_store.GetFirstName(name); more; more = m_store.GetNextName(name)) names.push_back(name);
    return names;
}

int CProjectProperties::SelectedRow() const {
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == m_chosen) return static_cast<int>(i);
    return -1;
}

void CProjectProperties::TemplatesEdited(bool changed) {
    if (!changed) return;
    m_templatesEdited = true;
    // The chosen template may have been deleted meanwhile, so the choice returns to the project's
    // own.
    m_chosen = m_project.GetTemplateName();
}

// Records whether the choice differs and leaves the project itself alone; picking the original
// template again gives false.
void CProjectProperties::Accept() { m_templateChanged = m_chosen != m_project.GetTemplateName(); }
