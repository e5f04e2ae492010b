// Applying a project template: its coordinate system, time system and
// display forms become the project's and the program's.
#include "core/DisplayForms.h"
#include "core/GnssTime.h"
#include "core/MessageBox.h"
#include "core/Satellites.h"
#include "document/DatumLib.h"
#include "document/DocumentHints.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

constexpr const char* kDatumReplacedText =
    "项目模板使用的坐标系“%s”已经被删除，重新设置为坐标系“%s”，请确认参数！";

}  // namespace

// ---- template and time system ----

bool CVestrelDoc::ApplyProjectTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums) {
    return ApplyTemplate(name, store, datums, nullptr);
}

bool CVestrelDoc::ApplyOwnTemplateOnOpen(CProjectTemplate& store, CDatumLib& datums) {
    if (!m_objects.config || !m_objects.geodetic) return false;
    const TORVIN_DATUM own = m_objects.geodetic->GetDatum();
    return ApplyTemplate(m_objects.config->GetTemplateName(), store, datums, &own);
}

bool CVestrelDoc::ApplyTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums,
                                const TORVIN_DATUM* saved) {
    if (!store.Select(name)) return false;
    CreateEmptyContents();
    TORVIN_DATUM query;
    query.name = store.GetDatumName();
    TORVIN_DATUM datum;
    if (!datums.GetDatum(query, datum)) {
        if (!datums.GetFirst(datum)) return false;
        const std::string oldName = store.GetDatumName();
        store.SetDatumName(name, datum.name.Str());
        store.Select(name);
        ShowMessageBox(platform::Format(kDatumReplacedText, oldName.c_str(), datum.name.c_str()), 2, false, false);
    }
    m_objects.config->SetTemplateName(name);
    datums.SetCurrent(datum);
    if (saved && saved->name.Str() == datum.name.Str()) datum.centralMeridianText = saved->centralMeridianText;
    m_objects.geodetic->SetDatum(datum);
    m_objects.geodetic->ApplyDatum();
    if (m_objects.config->GetProjectName().empty()) m_objects.config->SetProjectName(m_projectName);
    if (m_objects.config->GetProjectFolder().empty()) m_objects.config->SetProjectFolder(GetProjectFolder());
    SatFrequencyTable::Instance().SetLeapSeconds(store.GetLeapSeconds());
    SetTimeSystem(store.GetTimeSystem(), store.GetTimeZone(), store.GetLeapSeconds());
    SetDisplayForms(store.GetTimeFormat(), store.GetAngleFormat());
    UpdateAllViews(kHintEverything);
    UpdateAllViews(kHintCoordSysChanged);
    OnObjectChanged(nullptr, 1, kHintCoordSysChanged);
    SetModifiedFlag();
    if (!m_pathName.empty()) OnSaveDocument(m_pathName);
    return true;
}

void CVestrelDoc::ApplyTemplateTimeSystem() {
    if (!m_templates || !m_objects.config) return;
    const std::string name = m_objects.config->GetTemplateName();
    if (!m_templates->Select(name)) return;
    m_templates->SetLeapSeconds(name, SatFrequencyTable::Instance().LeapSeconds());
    m_templates->Select(name);
    SetTimeSystem(m_templates->GetTimeSystem(), m_templates->GetTimeZone(), m_templates->GetLeapSeconds());
}
