// The project file: the document's own values, then the project objects as
// archive object records, then the processing settings and a tail of values
// older versions used. Every version up to the current one is read; the
// values a version lacks keep their defaults.
#include <algorithm>
#include <memory>

#include "core/MessageBox.h"
#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "model/ArchiveFields.h"
#include "model/DelAntenna.h"
#include "model/ModelClasses.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Archive.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

using modelarchive::Reserved;

// Text of the refusal of a file made by a newer program.
constexpr const char* kNewerVersionText = "您打开的是新版本文件，请升级您的应用软件!";
constexpr const char* kNotAProjectText = "“%s”不是Vestrel项目文件，或文件已损坏，无法打开。";
constexpr const char* kUnreadableText = "无法读取项目文件“%s”：%s";

// The versions run 1001, 1002, ...: a newer program writes a number of four
// digits. Anything larger is no version at all (the first bytes of a text
// file read as one are hundreds of millions).
constexpr int32_t kLargestVersionNumber = 9999;

// The start of a file of the current version that tells whether it can be
// a project: the version, the document's values (116 bytes) and the tag of
// the configuration's class (the new-class word, the schema, the name's
// length and its 14 bytes). Older versions carry fewer values before it.
constexpr size_t kFileStartBytes = 4 + 116 + 20;
constexpr uint16_t kNewClassTag = 0xFFFF;

// The vector set's record carries a processing-settings block of old
// files: written from the defaults, read and dropped. The document is its
// owner, so it installs the block's reader and writer.
void InstallVectorSetSettingsBlock() {
    CVectorSet::SetSettingsBlockIo([](platform::Archive& ar, int version) {
        CBlProcessConfig defaults;
        defaults.Serialize(ar, version);
    });
}

void RegisterProjectClasses() {
    RegisterModelClasses();
    RegisterObsFileClasses();
    (void)CGeodetic::StaticRuntimeClass();
}

template <class T>
void ReadInto(platform::Archive& ar, T& value) {
    ar >> value;
}

}  // namespace

CVestrelDoc::StoredObjects::~StoredObjects() {
    // Lines and stations point into the observation files; release them first.
    vectors.reset();
    baselines.reset();
    stations.reset();
    obsFiles.reset();
}

CVestrelDoc::ReadResult CVestrelDoc::Serialize(platform::Archive& ar) {
    InstallVectorSetSettingsBlock();
    RegisterProjectClasses();
    if (ar.IsStoring()) {
        StoreProject(ar);
        return ReadResult::Read;
    }
    if (JudgeFileStart(std::span(ar.Bytes()).subspan(ar.Position())) == FileStart::NotAProject)
        throw platform::ArchiveError(platform::ArchiveError::Cause::BadSchema, "no project file start");
    int32_t version = 0;
    ar >> version;
    if (version > kProjectFileVersion) {
        ShowMessageBox(kNewerVersionText, 1, false, false);
        return ReadResult::NewerVersion;
    }
    StoredSettings settings = m_stored;
    StoredObjects objects;
    CBlProcessConfig processConfig = *m_processConfig;
    LoadProject(ar, version, settings, objects, processConfig);

    // Everything read: the copies become the project.
    m_fileVersion = version;
    m_stored = settings;
    *m_processConfig = processConfig;
    AdoptObjects(objects);
    RelinkObjects();
    SetVectorAcceptance(m_processConfig->GetRatioThreshold(), m_processConfig->GetRmsThreshold());
    return ReadResult::Read;
}

void CVestrelDoc::StoreProject(platform::Archive& ar) {
    m_fileVersion = kProjectFileVersion;
    ar << m_fileVersion;
    m_stored.routeView.Serialize(ar, kProjectFileVersion);
    m_stored.trajectoryOutput.Serialize(ar, kProjectFileVersion);
    ar << m_stored.adjustReportOptions << m_stored.rinexVersionChoice << m_stored.rinexIntervalChoice
       << m_stored.rinexSignalMask << m_stored.confidenceLevel;
    ar.WriteObject(m_objects.config.get());
    ar.WriteObject(m_objects.geodetic.get());
    ar.WriteObject(m_objects.obsFiles.get());
    ar.WriteObject(m_objects.vectors.get());
    ar.WriteObject(m_objects.baselines.get());
    m_processConfig->Serialize(ar, CBaselineSet::StaticRuntimeClass().Schema());
    ar.WriteObject(m_objects.stations.get());
    CNoteSet notes;
    ar.WriteObject(&notes);
    ar << int32_t{0} << int32_t{1};
    ar << m_stored.constrained3DOn << m_stored.constrained2DOn << m_stored.heightFitOn << m_stored.covarianceScale
       << m_stored.freeFixedPoint;
    ar << int32_t{0} << int32_t{0} << int32_t{0};
    // Removed antennas and two word lists of older programs: always empty.
    ar.WriteCount(0);
    ar.WriteCount(0);
    ar.WriteCount(0);
}

void CVestrelDoc::LoadSettings(platform::Archive& ar, int32_t version, StoredSettings& settings) {
    if (version >= 1002) {
        settings.routeView.Serialize(ar, version);
        settings.trajectoryOutput.Serialize(ar, version);
        ReadInto(ar, settings.adjustReportOptions);
        ReadInto(ar, settings.rinexVersionChoice);
        ReadInto(ar, settings.rinexIntervalChoice);
        ReadInto(ar, settings.rinexSignalMask);
    }
    if (version >= 1001) ReadInto(ar, settings.confidenceLevel);
}

// A program has always written the configuration first, as the first
// class of the file; a file of zeros (version 0, then nothing but null
// objects) or of any other kind fails here, before it is read whole.
CVestrelDoc::FileStart CVestrelDoc::JudgeFileStart(std::span<const uint8_t> bytes) {
    bytes = bytes.first(std::min(bytes.size(), kFileStartBytes));
    try {
        platform::Archive ar(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        int32_t version = 0;
        ar >> version;
        if (version > kLargestVersionNumber) return FileStart::NotAProject;
        if (version > kProjectFileVersion) return FileStart::Newer;
        StoredSettings settings;
        LoadSettings(ar, version, settings);
        uint16_t tag = 0, schema = 0, length = 0;
        ar >> tag >> schema >> length;
        const std::string_view name = CVestrelConfig::StaticRuntimeClass().Name();
        if (tag != kNewClassTag || length != name.size() || ar.BytesLeft() < name.size()) return FileStart::NotAProject;
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(ar.Position());
        return std::equal(name.begin(), name.end(), at) ? FileStart::Project : FileStart::NotAProject;
    } catch (const platform::ArchiveError&) {
        return FileStart::NotAProject;  // the file ends inside its start
    }
}

void CVestrelDoc::LoadProject(platform::Archive& ar, int32_t version, StoredSettings& settings,
                              StoredObjects& objects, CBlProcessConfig& processConfig) {
    LoadSettings(ar, version, settings);

    objects.config = ar.ReadObject<CVestrelConfig>();
    objects.geodetic = ar.ReadObject<CGeodetic>();
    objects.obsFiles = ar.ReadObject<CObsFileSet>();
    objects.vectors = ar.ReadObject<CVectorSet>();
    objects.baselines = ar.ReadObject<CBaselineSet>();
    if (objects.baselines) processConfig.Serialize(ar, objects.baselines->GetSchema());
    objects.stations = ar.ReadObject<CStationSet>();
    (void)ar.ReadObject<CNoteSet>();
    Reserved<int32_t>(ar, 2);
    ReadInto(ar, settings.constrained3DOn);
    ReadInto(ar, settings.constrained2DOn);
    ReadInto(ar, settings.heightFitOn);
    ReadInto(ar, settings.covarianceScale);
    ReadInto(ar, settings.freeFixedPoint);
    Reserved<int32_t>(ar, 3);
    const uint32_t removedAntennas = ar.ReadCount(2);
    for (uint32_t i = 0; i < removedAntennas; ++i) (void)ar.ReadObject<CDelAntenna>();
    (void)modelarchive::ReadWords<uint16_t>(ar);
    (void)modelarchive::ReadWords<uint16_t>(ar);
}

void CVestrelDoc::AdoptObjects(StoredObjects& objects) {
    // No worker may use an object after it is freed.
    FinishWorkers(true);
    ClearRemovedList();
    FreeCycles();  // they refer to the vectors going now
    StoredObjects previous(std::move(m_objects));
    m_objects = std::move(objects);
    if (m_listener) m_listener->OnCurrentObjectCleared(*this);
}

bool CVestrelDoc::SaveProjectFile(const std::string& path) {
    // The file is written once the workers have ended, from a consistent
    // project: an import under way has handed over only part of its files,
    // and their lines come at its end.
    FinishWorkers(false);
    try {
        platform::Archive ar;
        Serialize(ar);
        ar.SaveToFile(path);
    } catch (const platform::ArchiveError& error) {
        // The archive says "cannot create <temporary file>: <reason>"; the
        // user knows only the project's path, so the reason alone is kept.
        const std::string what = error.what();
        const size_t colon = what.rfind(": ");
        m_saveError = colon == std::string::npos ? what : what.substr(colon + 2);
        return false;
    }
    m_saveError.clear();
    SetModifiedFlag(false);
    return true;
}

bool CVestrelDoc::OpenProjectFile(const std::string& path) {
    const auto read = [&](platform::Archive& ar) {
        try {
            return Serialize(ar) == ReadResult::Read;
        } catch (const std::exception&) {
            // Another kind of file, or damaged beyond what the archive
            // checks (an absurd count, a value a model object refuses).
            ShowMessageBox(platform::Format(kNotAProjectText, path.c_str()), 2, false, false);
            return false;
        }
    };
    try {
        // Only a file whose start can be a project's is read whole; the
        // read of any other ends on its start (a newer program's version
        // is told as such, anything else is no project or damaged).
        platform::Archive start = platform::Archive::LoadFileStart(path, kFileStartBytes);
        if (JudgeFileStart(start.Bytes()) != FileStart::Project) return read(start);
        platform::Archive whole = platform::Archive::LoadFile(path);
        return read(whole);
    } catch (const platform::ArchiveError& error) {
        // Not read at all (missing, a FIFO, a device, far too large): the
        // reason follows the archive's last ": ".
        const std::string what = error.what();
        const size_t colon = what.rfind(": ");
        const std::string why = colon == std::string::npos ? what : what.substr(colon + 2);
        ShowMessageBox(platform::Format(kUnreadableText, path.c_str(), why.c_str()), 2, false, false);
        return false;
    }
}
