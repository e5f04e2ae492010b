// What camera event and photo matching need of a kinematic baseline: its
// name, the station its positions start from, the markers of its rover
// file, and the attaching of trajectory epochs to points in time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Coordinates.h"

class CollectPointLog;
class CRecord;
class CStation;

class IMatchTrajectory {
public:
    virtual ~IMatchTrajectory() = default;

    virtual std::string GetName() const = 0;
    // The station positions are relative to; null when the epochs' vectors
    // are ECEF positions themselves.
    virtual const CStation* GetStartStation() const = 0;
    // Empties the log and appends a copy of each marker of the rover file.
    virtual void CopyEndFilePoints(CollectPointLog& log) const = 0;
    // Gives every point its trajectory epoch (AttachTrackEpochs does it
    // over the baseline's records); points outside the trajectory go.
    virtual void BuildCollectPoints(CollectPointLog& log) = 0;
};

// Attaches to each point of the log, in log order, the epoch of the track
// at the point's time (end week and second less its offset, equal within
// 0.001 s), or a new epoch interpolated between its two neighbours and
// inserted into the track. Points before the first or after the last epoch
// get none and leave the log; every attached epoch takes its point's label.
// The track is in time order; origin is the position interpolated vectors
// start from (the base the track's positions were formed with).
void AttachTrackEpochs(std::vector<std::unique_ptr<CRecord>>& track, const BLH& origin, CollectPointLog& log);
