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

#include <optional>

namespace {

constexpr const char* kCannotSaveHereText =
    "项目文件“%s”不能在此保存（%s）。项目已打开，保存时请用“项目另存”选择其他文件夹。";
constexpr const char* kDatumReplacedText =
    "项目模板使用的坐标系“%s”已经被删除，重新设置为坐标系“%s”，请确认参数！";

// Whether the project's datum is the library's system with only another
// central meridian: what the import's meridian offer leaves in a project.
bool OnlyMeridianDiffers(const TORVIN_DATUM& own, const TORVIN_DATUM& library) {
    return own.name == library.name && !(own.centralMeridianText == library.centralMeridianText) &&
           own.ellipsoidName == library.ellipsoidName && own.semiMajorAxis == library.semiMajorAxis &&
           own.inverseFlattening == library.inverseFlattening && own.projectionType == library.projectionType &&
           own.falseNorthing == library.falseNorthing && own.falseEasting == library.falseEasting &&
           own.scale == library.scale && own.originLatitudeText == library.originLatitudeText &&
           own.utmZone == library.utmZone && own.southernHemisphere == library.southernHemisphere &&
           own.projectionHeight == library.projectionHeight && own.dX == library.dX && own.dY == library.dY &&
           own.dZ == library.dZ && own.rX == library.rX && own.rY == library.rY && own.rZ == library.rZ &&
           own.m == library.m;
}

}  // namespace

// ---- template and time system ----

bool CVestrelDoc::ApplyProjectTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums) {
    return ApplyTemplate(name, store, datums, nullptr, false);
}

bool CVestrelDoc::ApplyOwnTemplateOnOpen(CProjectTemplate& store, CDatumLib& datums) {
    if (!m_objects.config) return false;
    std::optional<TORVIN_DATUM> own;
    if (m_objects.geodetic) own = m_objects.geodetic->GetDatum();
    return ApplyTemplate(m_objects.config->GetTemplateName(), store, datums, own ? &*own : nullptr, true);
}

bool CVestrelDoc::ApplyTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums,
                                const TORVIN_DATUM* own, bool opening) {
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
    // The meridian the project took at an import is saved with it alone:
    // the library's system would put it back at every opening.
    if (own && OnlyMeridianDiffers(*own, datum)) datum.centralMeridianText = own->centralMeridianText;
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
    if (m_pathName.empty()) return true;
    if (!opening) {
        OnSaveDocument(m_pathName);
        return true;
    }
    // A project opens wherever it can be read (a read-only medium, another
    // user's folder): the save of the open is only told once, without a
    // box, and the user's own Save then offers Save As.
    if (!SaveProjectFile(m_pathName))
        AddOutputMessage(platform::Format(kCannotSaveHereText, m_pathName.c_str(), m_saveError.c_str()), 1);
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
