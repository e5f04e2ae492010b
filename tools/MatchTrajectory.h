// What camera event and photo matching need of a kinematic baseline: its
// name, the station its positions start from, the markers of its rover
// file, and the attaching of trajectory epochs to points in time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Coordinates.h"

class CBaseline;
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
    // Gives every point its trajectory epoch (the model's AttachTrackEpochs
    // rule); points outside the trajectory go.
    virtual void BuildCollectPoints(CollectPointLog& log) = 0;
};

// A solved kinematic baseline of the project as the matching sees it.
class CBaselineTrajectory final : public IMatchTrajectory {
public:
    explicit CBaselineTrajectory(CBaseline& baseline) : m_baseline(baseline) {}
    std::string GetName() const override;
    const CStation* GetStartStation() const override;
    void CopyEndFilePoints(CollectPointLog& log) const override;
    void BuildCollectPoints(CollectPointLog& log) override;

private:
    CBaseline& m_baseline;
};

// The attaching rule of the model over a track held as a vector (the
// records own nothing else), for trajectories that are no baseline.
void AttachTrackEpochs(std::vector<std::unique_ptr<CRecord>>& track, const BLH& origin, CollectPointLog& log);
