#include "document/VestrelDoc.h"

#include <algorithm>

#include "core/Utilities.h"
#include "document/DocumentListener.h"
#include "document/LibraryFiles.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/WorkerHandOver.h"
#include "model/MyLine.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

// Leap seconds of a project whose template the store does not know.
constexpr int kDefaultLeapSeconds = 18;

template <class T>
T* MemberAt(const CMyObjectSet* set, int i) {
    return set ? dynamic_cast<T*>(set->GetAt(i)) : nullptr;
}

}  // namespace

namespace {

const KinematicContext* ContextOfDocument(CVestrelDoc* doc) { return doc; }

}  // namespace

CVestrelDoc::CVestrelDoc()
    : m_handOver(std::make_unique<CWorkerHandOver>()), m_processConfig(std::make_unique<CBlProcessConfig>()) {
    // Slots that receive only the document pointer find its settings here.
    InstallKinematicContextLookup(ContextOfDocument);
    // A new document starts a new project: no folder yet and no log open.
    SetProjectFolder("");
    CloseProjectLog();
}

const RouteDisplay* CVestrelDoc::GetRouteDisplay() const {
    m_routeDisplay = m_stored.routeView.GetDisplay();
    return &m_routeDisplay;
}

double CVestrelDoc::GetKinematicThreshold() const { return m_processConfig->GetKinematicThreshold(); }

std::string CVestrelDoc::GetGeoidFilePath() const {
    const CGeodetic* geodetic = GetGeodetic();
    if (geodetic == nullptr) return {};
    // The geodetic object takes only a plain file name inside the folder.
    // Without a model there is no folder to look for: a kinematic run asks
    // at every epoch it stores.
    if (geodetic->GetGeoidFilePath({}).empty()) return {};
    return geodetic->GetGeoidFilePath(ProgramLibraryFolders().defaults / "geoid");
}

CVestrelDoc::~CVestrelDoc() {
    // The workers end first: they read the listener and the sets. Whoever
    // gives up a document with a window finishes its workers before (the
    // window's wait handler is gone by now).
    FinishWorkers(true);
    // The windows may already be gone; a closing document tells nobody.
    m_listener = nullptr;
    DeleteContents();
    CloseProjectLog();
    // The warnings' sink points at this document: it goes back to the
    // project that had it before, if that one is still open.
    ReleaseWarnings();
}

void CVestrelDoc::UpdateAllViews(int hint, CMyObject* object) {
    if (m_listener) m_listener->OnDocumentUpdate(*this, hint, object);
}

void CVestrelDoc::RefreshMainFrame() {
    if (m_listener) m_listener->OnActiveProject(*this);
}

void CVestrelDoc::CreateEmptyContents() {
    if (!m_objects.geodetic) m_objects.geodetic = std::make_unique<CGeodetic>();
    if (!m_objects.config) m_objects.config = std::make_unique<CVestrelConfig>();
    if (!m_objects.obsFiles) m_objects.obsFiles = std::make_unique<CObsFileSet>();
    if (!m_objects.baselines) m_objects.baselines = std::make_unique<CBaselineSet>();
    if (!m_objects.vectors) m_objects.vectors = std::make_unique<CVectorSet>();
    if (!m_objects.stations) m_objects.stations = std::make_unique<CStationSet>();
}

void CVestrelDoc::DeleteContents() {
    // No worker may use an object after it is freed.
    FinishWorkers(true);
    // Nor a window: the current object and the panes showing it let go first.
    if (m_listener) m_listener->OnCurrentObjectCleared(*this);
    ClearRemovedList();
    FreeCycles();  // they refer to the vectors
    {
        // Released in the order StoredObjects keeps (lines before files).
        StoredObjects gone(std::move(m_objects));
    }
    m_modified = false;
}

CObsFile* CVestrelDoc::GetObsFile(int i) const { return MemberAt<CObsFile>(m_objects.obsFiles.get(), i); }
CVector* CVestrelDoc::GetVector(int i) const { return MemberAt<CVector>(m_objects.vectors.get(), i); }
CMyLine* CVestrelDoc::GetBaseline(int i) const { return MemberAt<CMyLine>(m_objects.baselines.get(), i); }
CStation* CVestrelDoc::GetStation(int i) const { return MemberAt<CStation>(m_objects.stations.get(), i); }

std::string CVestrelDoc::GetProjectPathName() const { return GetProjectFolder() + m_projectName; }

void CVestrelDoc::GetRinexOptions(int32_t& version, int32_t& interval, uint32_t& signalMask) const {
    version = m_stored.rinexVersionChoice;
    interval = m_stored.rinexIntervalChoice;
    signalMask = m_stored.rinexSignalMask;
}

void CVestrelDoc::SetRinexOptions(int32_t version, int32_t interval, uint32_t signalMask) {
    m_stored.rinexVersionChoice = version;
    m_stored.rinexIntervalChoice = interval;
    m_stored.rinexSignalMask = signalMask;
    SetModifiedFlag();
}

int CVestrelDoc::GetProjectLeapSeconds(CProjectTemplate& store) const {
    if (!m_objects.config || !store.Select(m_objects.config->GetTemplateName())) return kDefaultLeapSeconds;
    return store.GetLeapSeconds();
}

int CVestrelDoc::FindStationIndex(const std::string& name) const {
    for (int i = 0; i < GetStationCount(); ++i)
        if (const CStation* s = GetStation(i); s && s->GetName() == name) return i;
    return -1;
}

CStation* CVestrelDoc::FindStationByName(const std::string& name) const {
    const int i = FindStationIndex(name);
    return i < 0 ? nullptr : GetStation(i);
}

CMyLine* CVestrelDoc::FindBaselineByName(const std::string& name) const {
    for (int i = 0; i < GetBaselineCount(); ++i)
        if (CMyLine* b = GetBaseline(i); b && b->GetName() == name) return b;
    return nullptr;
}

CObsFile* CVestrelDoc::FindObsFileByName(const std::string& path) const {
    if (path.empty()) return nullptr;
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (CObsFile* f = GetObsFile(i); f && SameFileName(f->GetFilePath(), path)) return f;
    return nullptr;
}

bool CVestrelDoc::StationNameExists(const std::string& name) const {
    for (int i = 0; i < GetStationCount(); ++i)
        if (const CStation* s = GetStation(i); s && platform::EqualsNoCase(s->GetName(), name)) return true;
    return false;
}

bool CVestrelDoc::ObsFileNameExists(const std::string& path) const {
    const std::string title = GetFileTitle(path);
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (const CObsFile* f = GetObsFile(i); f && platform::EqualsNoCase(f->GetFileTitle(), title)) return true;
    return false;
}

void CVestrelDoc::ClearRemovedList() {
    // An object may be held by several records (a line removed with its
    // file is recorded once, but keep deleting each object once anyway).
    std::vector<CMyObject*> deleted;
    for (const CRemoved& r : m_removed) {
        if (!r.object || std::find(deleted.begin(), deleted.end(), r.object) != deleted.end()) continue;
        deleted.push_back(r.object);
        delete r.object;
    }
    m_removed.clear();
}

void CVestrelDoc::AddClosureRecord(std::unique_ptr<ClosureRecord> record) {
    if (record) m_closureRecords.push_back(std::move(record));
}
