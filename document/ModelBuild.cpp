// Making the project's objects from its observation files: a station per
// marker, a vector per pair of static files; removing files with their
// lines and station as one undo step, and undoing it.
#include "document/VestrelDoc.h"

#include <memory>

#include "core/CoordSys.h"
#include "core/MessageBox.h"
#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "processing/Geodetic.h"
#include "platform/Text.h"

namespace {

// Texts of the prompt for a station name that is taken.
constexpr const char* kObsFileText = "观测文件";
constexpr const char* kStationText = "站点";
constexpr const char* kDuplicateText = "重复";
constexpr const char* kChangeToText = "更改为";
constexpr const char* kSelectStationText = "请先选择站点.";
constexpr const char* kKnownCoordinateErrorText = "已知点坐标有误，可能是格式问题，请参考默认情况格式！";

// Direction counts: A to B does not match B to A. Callers for which both are the same line have to
// ask twice.
bool SameTitles(const CMyLine& line, const std::string& a, const std::string& b) {
    return line.GetStartFileTitle() == a && line.GetEndFileTitle() == b;
}

}  // namespace

// Walks every ordered pair of files and leaves it to the Create methods to refuse what exists, so
// it can run again without doubling lines. Two static files A and B give a vector at (A, B), and
// (B, A) is then refused. AddObject ignores null, so refusals need no test here.
void CVestrelDoc::BuildLines() {
    for (int r = 0; r < GetObsFileCount(); ++r) {
        CObsFile* row = GetObsFile(r);
        if (!row) continue;
        // Such a file forms a baseline on its own and is kept out of the pairing, both as row and
        // as column.
        if (row->GetFileType() == kReaderSingleDifference) {
            AddObject(CreateSingleBaseline(row));
            continue;
        }
        for (int c = 0; c < GetObsFileCount(); ++c) {
            CObsFile* column = GetObsFile(c);
            if (!column || column->GetFileType() == kReaderSingleDifference) continue;
            // Adding sorts the line sets, never the file set: the indexes hold.
            AddObject(CreateVectorFor(row, column));
            // A pair yields at most one of the two: a vector needs two static files, a baseline
            // exactly one kinematic file. Two kinematic files yield neither.
            AddObject(CreateBaselineFor(row, column));
        }
    }
}

// Returns null when the pair does not qualify, the line exists or Attach refuses it; otherwise the
// caller owns the new baseline until AddObject places it.
CBaseline* CVestrelDoc::CreateBaselineFor(CObsFile* a, CObsFile* b) {
    if (!a || !b || a->IsKinematic() == b->IsKinematic()) return nullptr;
    if (a->GetFileTitle() == b->GetFileTitle()) return nullptr;
    // The static file becomes the start whatever the argument order, so one direction is enough in
    // the duplicate check below.
    CObsFile* base = a->IsKinematic() ? b : a;
    CObsFile* rover = a->IsKinematic() ? a : b;
    const std::string ts = base->GetFileTitle();
    const std::string tk = rover->GetFileTitle();
    for (int i = 0; i < GetBaselineCount(); ++i) {
        const CMyLine* line = GetBaseline(i);
        if (line && SameTitles(*line, ts, tk)) return nullptr;
    }
    auto baseline = std::make_unique<CBaseline>();
    if (!baseline->Attach(base, rover, m_processConfig->GetMinDurationMin(), m_processConfig->GetMaxDistanceKm(),
                          m_objects.config.get()))
        return nullptr;
    baseline->SetDisplayStyle(GetRouteDisplay());
    return baseline.release();
}

CBaseline* CVestrelDoc::CreateSingleBaseline(CObsFile* file) {
    if (!file) return nullptr;
    const std::string title = file->GetFileTitle();
    for (int i = 0; i < GetBaselineCount(); ++i) {
        const CMyLine* line = GetBaseline(i);
        // The end title alone decides, so a baseline from a file pair that ends at this title also
        // blocks a new one.
        if (line && line->GetEndFileTitle() == title) return nullptr;
    }
    auto baseline = std::make_unique<CBaseline>();
    if (!baseline->AttachFile(file, m_processConfig->GetMinDurationMin(), m_processConfig->GetMaxDistanceKm(),
                              m_objects.config.get()))
        return nullptr;
    baseline->SetDisplayStyle(GetRouteDisplay());
    return baseline.release();
}

// Drops the lines and station of a file and makes them anew from its present state. Unlike
// RemoveObsFile, nothing dropped here goes to the undo list. Relinking comes after the building so
// that the new objects are covered, and the views are told last.
void CVestrelDoc::RebuildForObsFile(CObsFile* file) {
    if (!file) return;
    FreeCycles();  // loops refer to the vectors dropped here
    // The lines and station go at once: nothing refers to them afterwards
    // but the views, which are refreshed below.
    const auto dropLinesOf = [file](CMyObjectSet* set) {
        // Counting down keeps the indexes still to be visited valid after a removal; a missing set
        // starts at -1 and skips the loop.
        for (int i = set ? set->GetCount() - 1 : -1; i >= 0; --i) {
            auto* line = dynamic_cast<CMyLine*>(set->GetAt(i));
            if (line && (line->GetStartFile() == file || line->GetEndFile() == file)) set->RemoveAt(i, true);
        }
    };
    dropLinesOf(m_objects.vectors.get());
    dropLinesOf(m_objects.baselines.get());
    for (int i = GetStationCount() - 1; i >= 0; --i) {
        CStation* station = GetStation(i);
        if (!station || station->GetObsFile() != file) continue;
        m_objects.stations->RemoveAt(i, true);
        break;
    }
    // The file must not keep a pointer to the station just deleted, since CreateStationFor may
    // return null and leave it without a new one.
    file->SetStation(nullptr);
    if (CStation* station = CreateStationFor(file)) AddObject(station);
    BuildLines();
    RelinkObjects();
    SetModifiedFlag();
    UpdateAllViews(kHintObsFilesRebuilt);
    RefreshMainFrame();
}

// For a marker rename, text is the old name and the file already carries the new one. Relinking
// has to follow OnMarkerRenamed, because it finds stations by the marker names of the files.
void CVestrelDoc::OnObjectRenamed(CMyObject* object, const std::string& text, int code) {
    auto* file = dynamic_cast<CObsFile*>(object);
    if (code == kNotifyMarkerRenamed && file && file->GetMarkerName() != text) OnMarkerRenamed(file, text);
    RelinkObjects();
    UpdateAllViews(kHintRepaint, object);
    UpdateAllViews(kHintNamesChanged);
}

// Three outcomes: if another file still has the old name, the old station stays with it and the
// renamed file gets its own; if a station with the new name exists, those with the old name are
// deleted; otherwise the station itself is renamed and moved.
void CVestrelDoc::OnMarkerRenamed(CObsFile* file, const std::string& oldName) {
    if (!file) return;
    const std::string newName = file->GetMarkerName();
    CObsFile* namesake = nullptr;
    if (m_objects.geodetic) {
        // The namesake's position is read and given to the station under WGS84. The previous
        // system is put back below, so no return may come in between.
        const COORDSYS_PARAM previous = SetCoordinateSystem(m_objects.geodetic->GetWgs84CoordSys());
        for (int i = 0; i < GetObsFileCount() && !namesake; ++i)
            if (CObsFile* f = GetObsFile(i); f && f->GetMarkerName() == oldName) namesake = f;
        if (namesake) {
            if (CStation* station = namesake->GetStation()) {
                const BLH p = namesake->GetPosition();
                station->SetPosition(p.B, p.L, p.H);
            }
        }
        SetCoordinateSystem(previous);
    }
    if (namesake) {
        if (CStation* station = CreateStationFor(file)) AddObject(station);
        return;
    }
    CStationSet* stations = m_objects.stations.get();
    if (!stations) return;
    if (FindStationIndex(newName) >= 0) {
        // Each removal shifts the indexes, so the name is looked up afresh until none is left.
        for (int i = FindStationIndex(oldName); i >= 0; i = FindStationIndex(oldName)) stations->RemoveAt(i, true);
        return;
    }
    const int at = FindStationIndex(oldName);
    if (at < 0) return;
    CMyObject* station = stations->GetAt(at);
    // Taken out without being deleted, because the same object goes back in under its new name.
    stations->RemoveAt(at, false);
    station->SetName(newName);
    // Counted after the removal, so the default is the end of the set. Otherwise the station goes
    // before the first greater name: A renamed to CX among C and D lands at index 1, giving C, CX,
    // D.
    int before = stations->GetCount();
    for (int i = 0; i < stations->GetCount(); ++i) {
        if (const CMyObject* s = stations->GetAt(i); s && s->GetName() > newName) {
            before = i;
            break;
        }
    }
    stations->InsertAt(before, station);
}

void CVestrelDoc::UpdateBaselineRecord(CRecord* record) {
    if (!record) return;
    auto* baseline = dynamic_cast<CBaseline*>(FindBaselineByName(record->GetLineName()));
    // A matching line name is not enough; the record must also belong to the baseline found.
    if (!baseline || baseline->IndexOfRecord(record) == -1) return;
    SetModifiedFlag();
    UpdateAllViews(kHintBaselineEpochChanged, baseline);
}

void CVestrelDoc::EditStationKnownCoords(int listKind) {
    const int row = m_listener ? m_listener->GetFocusedRow(listKind) : -1;
    // The list row serves directly as the station index, so the list has to show the stations in
    // set order.
    CStation* station = row < 0 ? nullptr : GetStation(row);
    if (!station) {
        ShowMessageBox(kSelectStationText, 0, false, false);
        return;
    }
    const int result = station->EditProperties(this);
    if (result == -1) {
        ShowMessageBox(kKnownCoordinateErrorText, 2, false, false);
        return;
    }
    // Only a positive result counts as a change; zero leaves the project unmodified.
    if (result <= 0) return;
    // Results computed with the former known coordinates no longer apply.
    if (m_objects.geodetic) m_objects.geodetic->ClearAdjustmentResults();
    SetModifiedFlag();
    UpdateAllViews(kHintRepaint);
    UpdateAllViews(kHintNamesChanged);
}

CVector* CVestrelDoc::CreateVectorFor(CObsFile* a, CObsFile* b) {
    if (!a || !b || a->IsKinematic() || b->IsKinematic()) return nullptr;
    const std::string ta = a->GetFileTitle();
    const std::string tb = b->GetFileTitle();
    if (ta == tb) return nullptr;
    for (int i = 0; i < GetVectorCount(); ++i) {
        const CVector* v = GetVector(i);
        // A vector has no preferred direction here, so an existing B to A also blocks A to B.
        if (v && (SameTitles(*v, ta, tb) || SameTitles(*v, tb, ta))) return nullptr;
    }
    auto vector = std::make_unique<CVector>();
    if (!vector->Attach(a, b, m_processConfig->GetMinDurationMin(), m_processConfig->GetMaxDistanceKm(),
                        m_objects.config.get()))
        return nullptr;
    return vector.release();
}

// Takes the lowest free number: with P1_1 taken, P1 gives P1_2.
std::string CVestrelDoc::MakeUniqueStationName(const std::string& base) const {
    for (int n = 1;; ++n) {
        std::string name = base + "_" + std::to_string(n);
        if (!StationNameExists(name)) return name;
    }
}

CStation* CVestrelDoc::CreateStationFor(CObsFile* file) {
    if (!file) return nullptr;
    std::string name = file->GetMarkerName();
    // A confirmed name is checked again, so a reply that is itself taken brings another prompt.
    // Its proposal builds on that reply: P1_1 leads to P1_1_1. Declining returns null with the
    // file's marker still untouched.
    while (StationNameExists(name)) {
        std::string proposal = MakeUniqueStationName(name);
        const std::string prompt = std::string(kObsFileText) + ":" + file->GetName() + "\r\n" + kStationText + " " +
                                   name + " " + kDuplicateText + "," + kChangeToText + ":";
        // Without a window the proposal stands.
        if (m_listener && !m_listener->ConfirmStationName(prompt, proposal)) return nullptr;
        name = proposal;
    }
    // RelinkObjects later finds the station by this marker name, so the name settled on has to
    // reach the file too.
    file->SetMarkerName(name);
    auto station = std::make_unique<CStation>();
    if (!station->AttachObsFile(file)) return nullptr;
    return station.release();
}

// Takes out the file, then its vectors, baselines and station, all under one group number so that
// a single Undo restores them. The objects stay alive in m_removed, which holds them from here on.
void CVestrelDoc::RemoveObsFile(CObsFile* file) {
    CObsFileSet* files = m_objects.obsFiles.get();
    if (!file || !files) return;
    FreeCycles();  // loops refer to the vectors taken out here
    // Read once before the first entry is pushed: the number is the last entry's group plus one
    // and would rise with each later call.
    const int group = NextRemovedGroup();
    const int at = files->IndexOf(file);
    if (at >= 0) {
        files->RemoveAt(at, false);
        m_removed.push_back(CRemoved{at, file, group});
    }
    // Kept only for an undo, which reads the file again.
    file->ReleaseParsedEpochs();
    const auto takeLinesOf = [&](CMyObjectSet* set) {
        if (!set) return;
        for (int i = set->GetCount() - 1; i >= 0; --i) {
            auto* line = dynamic_cast<CMyLine*>(set->GetAt(i));
            if (!line || (line->GetStartFile() != file && line->GetEndFile() != file)) continue;
            set->RemoveAt(i, false);
            // The index is the one at the moment of removal. Lines at 5 and 2 leave in that order,
            // and Undo puts back 2 first, then 5, so both regain their places.
            m_removed.push_back(CRemoved{i, line, group});
        }
    };
    takeLinesOf(m_objects.vectors.get());
    takeLinesOf(m_objects.baselines.get());
    for (int i = GetStationCount() - 1; i >= 0; --i) {
        CStation* station = GetStation(i);
        if (!station || station->GetObsFile() != file) continue;
        m_objects.stations->RemoveAt(i, false);
        m_removed.push_back(CRemoved{i, station, group});
        break;
    }
    SetModifiedFlag();
}

// A station is not removed alone: its observation file goes, and the lines with it.
void CVestrelDoc::RemoveObsFileOf(CStation* station) {
    if (station) RemoveObsFile(dynamic_cast<CObsFile*>(station->GetObsFile()));
}

bool CVestrelDoc::RemoveObject(CMyObject* object) {
    if (!object || RefusedWhileWorking()) return false;
    // Membership in a set decides the kind, by comparing pointers, so the casts below apply only
    // to objects found in the matching set. Anything held by none of the four sets is refused.
    const auto holds = [object](const CMyObjectSet* set) { return set && set->IndexOf(object) >= 0; };
    if (holds(m_objects.obsFiles.get()))
        RemoveObsFile(static_cast<CObsFile*>(object));
    else if (holds(m_objects.baselines.get()))
        RemoveBaseline(object);
    else if (holds(m_objects.vectors.get()))
        RemoveVector(object);
    else if (holds(m_objects.stations.get()))
        RemoveObsFileOf(static_cast<CStation*>(object));
    else
        return false;
    return true;
}

void CVestrelDoc::Undo() {
    if (m_removed.empty()) return;
    const int group = m_removed.back().group;
    // The last taken out goes back first, so every index is that of the
    // set as it was when the object left it.
    while (!m_removed.empty() && m_removed.back().group == group) {
        // Copied, not referenced, because the entry is popped before the object is put back.
        const CRemoved r = m_removed.back();
        m_removed.pop_back();
        CMyObjectSet* set = nullptr;
        switch (r.object->GetObjectType()) {
        case kObjectTypeObsFile: set = m_objects.obsFiles.get(); break;
        case kObjectTypeVector: set = m_objects.vectors.get(); break;
        case kObjectTypeBaseline: set = m_objects.baselines.get(); break;
        case kObjectTypeStation: set = m_objects.stations.get(); break;
        default: break;
        }
        // The entry is already off the list, so an object without a set to return to has no other
        // holder and is deleted.
        if (set)
            set->InsertAt(r.index, r.object);
        else
            delete r.object;
    }
    SetModifiedFlag();
}

// Observation files are not touched and keep their selection state.
void CVestrelDoc::ClearSelection() {
    for (CMyObjectSet* set :
         {static_cast<CMyObjectSet*>(m_objects.vectors.get()), static_cast<CMyObjectSet*>(m_objects.baselines.get()),
          static_cast<CMyObjectSet*>(m_objects.stations.get())}) {
        for (int i = 0; set && i < set->GetCount(); ++i)
            if (CMyObject* o = set->GetAt(i)) o->SetSelected(0);
    }
}

bool CVestrelDoc::HasAcceptedVector() const {
    for (int i = 0; i < GetVectorCount(); ++i)
        if (const CVector* v = GetVector(i); v && v->IsAccepted()) return true;
    return false;
}

void CVestrelDoc::ApplyReaderFlags() {
    // Any setting other than zero becomes 1. Only files in the set at the time of the call receive
    // it.
    const uint8_t flag = m_processConfig->GetLliWarning() != 0 ? 1 : 0;
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (CObsFile* f = GetObsFile(i)) f->SetReaderFlag(flag);
}
