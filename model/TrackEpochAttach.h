// The one rule that gives collected points (stop-and-go markers, camera
// events, photo markers) their epochs of a kinematic trajectory: the epoch
// at the point's time, or a new epoch interpolated between its neighbours
// and inserted into the track.
#pragma once

#include <memory>

#include "core/Coordinates.h"

class CollectPointLog;
class CRecord;

// A time-ordered track as the rule sees it.
class EpochTrackAccess {
public:
    virtual ~EpochTrackAccess() = default;
    virtual int Count() const = 0;
    virtual CRecord* At(int index) const = 0;
    // A new record of the track's owner, not yet in the track.
    virtual std::unique_ptr<CRecord> NewRecord() const = 0;
    // The track takes the record at the position.
    virtual void Insert(int index, std::unique_ptr<CRecord> record) = 0;
};

// Attaches to each point of the log, in log order, the epoch of the track
// at the point's time (end week and second less its offset, equal within
// 0.001 s), or a new epoch interpolated between its two neighbours and
// inserted into the track. A point at the first epoch's time takes that
// epoch, never a copy interpolated onto it. Points before the first or
// after the last epoch get none and leave the log; every attached epoch
// takes its point's label. origin is the position interpolated vectors
// start from (the base the track's positions were formed with).
void AttachTrackEpochs(EpochTrackAccess& track, const BLH& origin, CollectPointLog& log);
