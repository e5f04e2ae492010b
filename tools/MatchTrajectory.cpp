#include "tools/MatchTrajectory.h"

#include "model/CollectPointLog.h"
#include "model/Record.h"

namespace {

constexpr double kWeekSeconds = 604800.0;
constexpr double kSameTimeS = 0.001;

// A point starts afresh: the same times and label, no epoch.
void ResetPoint(CCollectPoint& point) {
    CCollectPoint fresh(point.GetLabel(), point.GetWeek(0), point.GetStartSecond(), point.GetWeek(1),
                        point.GetEndSecond(), point.GetOffset());
    fresh.SetName(point.GetName());
    point.CopyFrom(fresh);
}

double TimeOf(const CRecord& r) { return r.GetWeek() * kWeekSeconds + r.GetTime(); }

}  // namespace

void AttachTrackEpochs(std::vector<std::unique_ptr<CRecord>>& track, const BLH& origin, CollectPointLog& log) {
    bool pastTheEnd = false;
    for (int p = 0; p < log.GetPointCount(); ++p) {
        CCollectPoint& point = *log.GetPointAt(p);
        ResetPoint(point);
        if (pastTheEnd || track.empty()) continue;
        const int week = point.GetWeek(1);
        const double second = point.GetStartOrShiftedEnd(1);
        const double t = week * kWeekSeconds + second;
        if (TimeOf(*track.front()) - t > kSameTimeS) continue;
        if (t - TimeOf(*track.back()) > kSameTimeS) {
            pastTheEnd = true;  // the points are in time order: none later can match
            continue;
        }
        // From the first epoch on, so that a point at the very first epoch
        // takes that epoch rather than a copy interpolated onto it.
        for (size_t i = 0; i < track.size(); ++i) {
            const double d = TimeOf(*track[i]) - t;
            if (d >= -kSameTimeS && d <= kSameTimeS) {
                point.AddRecord(track[i].get());
                break;
            }
            if (d > kSameTimeS) {  // i > 0: the first epoch is not later than t
                auto added = std::make_unique<CRecord>();
                added->Interpolate(week, second, origin, *track[i - 1], *track[i]);
                point.AddRecord(added.get());
                track.insert(track.begin() + static_cast<std::ptrdiff_t>(i), std::move(added));
                break;
            }
        }
        point.UpdateMean();
    }
    log.RemoveEmptyPoints();
    log.UpdatePointMeans();
}
