// What the trajectory exports read of a kinematic baseline.
#include "core/EnumTexts.h"
#include "model/Baseline.h"
#include "model/CollectPointLog.h"
#include "obsio/ObsFile.h"
#include "model/LineEndFile.h"
#include "model/Station.h"
#include "reports/TrajectoryExport.h"

// Collects from a baseline the records with their track index, the base station with its grid
// position, the collected points and the end file's undulation; a second function reduces an
// observation file to plain facts. Records, points and station are kept as bare pointers, so the
// baseline must outlive the source. Null records and points are skipped.
TrajectorySource MakeTrajectorySource(CBaseline& baseline, const ProjectGeodesy* project) {
    TrajectorySource source;
    const int count = baseline.GetRecordCountOf(0);
    for (int i = 0; i < count; ++i)
        if (const CRecord* record = baseline.GetTrackRecord(0, i))
            source.records.push_back({record, baseline.IndexOfRecord(record)});
    const LineEndFile* start = baseline.GetStartFile();
    source.baseStation = start ? start->GetStation() : nullptr;
    if (source.baseStation) {
        source.baseName = source.baseStation->GetName();
        // Required outputs of the call; the source keeps just the grid values.
        double B = 0.0, L = 0.0, h = 0.0;
        source.hasBase = true;
        source.baseStation->ComputeGridCoordinates(project, B, L, h, source.baseNorth, source.baseEast,
                                                   source.baseHeight);
    }
    const CollectPointLog& points = baseline.GetCollectPoints();
    for (int i = 0; i < points.GetPointCount(); ++i)
        if (const CCollectPoint* point = points.GetPointAt(i)) source.points.push_back(point);
    // The cast gives null both for a missing end file and for one of another type, and the
    // undulation then keeps its default.
    if (auto* end = dynamic_cast<CObsFile*>(baseline.GetEndFile())) source.endUndulation = end->GetGeoidUndulation();
    return source;
}

// A null file yields facts not marked present, which the report prints as dashes.
TrajectoryFileFacts MakeTrajectoryFileFacts(const CObsFile* file) {
    TrajectoryFileFacts f;
    if (!file) return f;
    f.present = true;
    f.fileName = file->GetFileName();
    f.markerName = file->GetMarkerName();
    f.receiverId = file->GetReceiverId();
    f.heightMethod = GetAntennaHeightRefName(file->GetAntennaHeightMethod());
    f.antennaType = file->GetAntennaType();
    f.antennaHeightM = file->GetAntennaHeight();
    f.preciseOrbit = file->HasPreciseOrbitFile();
    f.position = file->GetPosition();
    f.markerPoints = file->GetCollectPoints().GetPointCount();
    return f;
}
