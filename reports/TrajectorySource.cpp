// What the trajectory exports read of a kinematic baseline.
#include "model/Baseline.h"
#include "model/LineEndFile.h"
#include "model/Station.h"
#include "reports/TrajectoryExport.h"

TrajectorySource MakeTrajectorySource(const CBaseline& baseline, const ProjectGeodesy* project) {
    TrajectorySource source;
    const int count = baseline.GetRecordCountOf(0);
    for (int i = 0; i < count; ++i)
        if (const CRecord* record = baseline.GetTrackRecord(0, i))
            source.records.push_back({record, baseline.IndexOfRecord(record)});
    const LineEndFile* start = baseline.GetStartFile();
    source.baseStation = start ? start->GetStation() : nullptr;
    if (source.baseStation) {
        source.baseName = source.baseStation->GetName();
        double B = 0.0, L = 0.0, h = 0.0;
        source.hasBaseGrid = source.baseStation->ComputeGridCoordinates(project, B, L, h, source.baseNorth,
                                                                        source.baseEast, source.baseHeight);
    }
    return source;
}
