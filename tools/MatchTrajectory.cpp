/*
 * Lets the matching tools run one epoch attaching rule on two kinds of trajectory. A baseline is
 * reached through thin forwarding calls, while a plain vector of records is wrapped in an accessor
 * that works by index. Both keep only references, so the wrapped object must outlive them.
 */
#include "tools/MatchTrajectory.h"

#include "model/Baseline.h"
#include "model/CollectPointLog.h"
#include "model/LineEndFile.h"
#include "model/Record.h"
#include "model/TrackEpochAttach.h"

namespace {

class VectorTrackAccess final : public EpochTrackAccess {
public:
    explicit VectorTrackAccess(std::vector<std::unique_ptr<CRecord>>& track) : m_track(track) {}
    int Count() const override { return static_cast<int>(m_track.size()); }
    CRecord* At(int index) const override { return m_track.at(static_cast<size_t>(index)).get(); }
    std::unique_ptr<CRecord> NewRecord() const override { return std::make_unique<CRecord>(); }
    void Insert(int index, std::unique_ptr<CRecord> record) override {
        m_track.insert(m_track.begin() + index, std::move(record));
    }

private:
    std::vector<std::unique_ptr<CRecord>>& m_track;
};

}  // namespace

void AttachTrackEpochs(std::vector<std::unique_ptr<CRecord>>& track, const BLH& origin, CollectPointLog& log) {
    // The accessor's type makes the next call pick the model's overload instead of this function
    // again.
    VectorTrackAccess access(track);
    AttachTrackEpochs(access, origin, log);
}

std::string CBaselineTrajectory::GetName() const { return m_baseline.GetName(); }

const CStation* CBaselineTrajectory::GetStartStation() const {
    return m_baseline.GetStartFile() ? m_baseline.GetStartFile()->GetStation() : nullptr;
}

void CBaselineTrajectory::CopyEndFilePoints(CollectPointLog& log) const {
    // Without a rover file the log is still emptied, so points from an earlier use cannot linger.
    if (m_baseline.GetEndFile())
        m_baseline.CopyEndFilePoints(&log);
    else
        log.Clear();
}

void CBaselineTrajectory::BuildCollectPoints(CollectPointLog& log) { m_baseline.BuildCollectPoints(&log); }
