#include "model/TrackEpochAttach.h"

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

void AttachTrackEpochs(EpochTrackAccess& track, const BLH& origin, CollectPointLog& log) {
    bool pastTheEnd = false;
    for (int p = 0; p < log.GetPointCount(); ++p) {
        CCollectPoint& point = *log.GetPointAt(p);
        ResetPoint(point);
        const int n = track.Count();
        if (pastTheEnd || n == 0) continue;
        const int week = point.GetWeek(1);
        const double second = point.GetStartOrShiftedEnd(1);
        const double t = week * kWeekSeconds + second;
        if (TimeOf(*track.At(0)) - t > kSameTimeS) continue;
        if (t - TimeOf(*track.At(n - 1)) > kSameTimeS) {
            pastTheEnd = true;  // the points are in time order: none later can match
            continue;
        }
        // From the first epoch on, so that a point at the very first epoch
        // takes that epoch rather than a copy interpolated onto it.
        for (int i = 0; i < n; ++i) {
            CRecord* epoch = track.At(i);
            const double d = TimeOf(*epoch) - t;
            if (d >= -kSameTimeS && d <= kSameTimeS) {
                point.AddRecord(epoch);
                break;
            }
            if (d > kSameTimeS) {  // i > 0: the first epoch is not later than t
                std::unique_ptr<CRecord> added = track.NewRecord();
                added->Interpolate(week, second, origin, *track.At(i - 1), *epoch);
                point.AddRecord(added.get());
                track.Insert(i, std::move(added));
                break;
            }
        }
        point.UpdateMean();
    }
    log.RemoveEmptyPoints();
    log.UpdatePointMeans();
}
