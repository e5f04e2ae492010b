// How the project's objects hang together: sets by object type, the links
// between observation files, stations and lines (kept as names in the
// file), and removal into the undo list.
#include "document/VestrelDoc.h"

#include "model/MyLine.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"

namespace {

CMyObjectSet* SetOfType(int type, CObsFileSet* files, CVectorSet* vectors, CBaselineSet* baselines,
                        CStationSet* stations) {
    switch (type) {
    case kObjectTypeObsFile: return files;
    case kObjectTypeVector: return vectors;
    case kObjectTypeBaseline: return baselines;
    case kObjectTypeStation: return stations;
    default: return nullptr;
    }
}

}  // namespace

void CVestrelDoc::AddObject(CMyObject* object) {
    if (!object) return;
    CMyObjectSet* set =
        SetOfType(object->GetObjectType(), m_objects.obsFiles.get(), m_objects.vectors.get(), m_objects.baselines.get(), m_objects.stations.get());
    if (!set) return;
    set->AddByName(object);
    ClearRemovedList();
    SetModifiedFlag();
}

int CVestrelDoc::NextRemovedGroup() const { return m_removed.empty() ? 0 : m_removed.back().group + 1; }

void CVestrelDoc::TakeOut(CMyObjectSet* set, CMyObject* object, int group) {
    if (!set || !object) return;
    for (int i = set->GetCount() - 1; i >= 0; --i) {
        if (set->GetAt(i) != object) continue;
        set->RemoveAt(i, false);
        m_removed.push_back(CRemoved{i, object, group});
    }
}

// A loop through a vector that left the project is no loop any more; the
// next search finds the loops of what is left.
void CVestrelDoc::RemoveVector(CMyObject* vector) {
    FreeCycles();
    TakeOut(m_objects.vectors.get(), vector, NextRemovedGroup());
}

void CVestrelDoc::RemoveBaseline(CMyObject* baseline) { TakeOut(m_objects.baselines.get(), baseline, NextRemovedGroup()); }

void CVestrelDoc::RelinkObjects() {
    for (int i = 0; i < GetObsFileCount(); ++i) {
        CObsFile* file = GetObsFile(i);
        if (!file) continue;
        file->SetDocument(this);
        file->SetDisplayConfig(m_objects.config.get());
        file->SetProject(GetProjectGeodesy());
        if (CStation* station = FindStationByName(file->GetMarkerName())) {
            station->SetObsFile(file);
            file->SetStation(station);
        }
    }
    const auto relinkLines = [this](CMyObjectSet* set, bool baselines) {
        if (!set) return;
        // After a removal the next line has moved into the same position.
        for (int i = 0; i < set->GetCount();) {
            auto* line = dynamic_cast<CMyLine*>(set->GetAt(i));
            if (!line) {
                ++i;
                continue;
            }
            CObsFile* start = FindObsFileByName(line->GetStartFilePath());
            CObsFile* end = FindObsFileByName(line->GetEndFilePath());
            if (start && end) {
                line->SetEndsAndConfig(start, end, m_objects.config.get());
                ++i;
            } else if (baselines) {
                RemoveBaseline(line);
            } else {
                RemoveVector(line);
            }
        }
    };
    relinkLines(m_objects.vectors.get(), false);
    relinkLines(m_objects.baselines.get(), true);
}
