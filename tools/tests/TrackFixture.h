// A kinematic trajectory for the matching tests: epoch records with ECEF
// positions as their vectors (no start station), and the rover's markers.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/CollectPointLog.h"
#include "model/Record.h"
#include "tools/MatchTrajectory.h"

namespace tooltest {

inline constexpr double kRadPerDeg = 3.141592653589793 / 180;

class RecordTrack : public IMatchTrajectory {
public:
    std::string name = "Rover 1";
    std::vector<std::unique_ptr<CRecord>> records;
    CollectPointLog roverMarkers;

    // An epoch at (week, second) at the geodetic position (degrees, metres).
    CRecord& AddEpoch(int week, double second, double latDeg, double lonDeg, double heightM,
                      int solverType = 4) {
        KinematicEpochSolution s;
        s.typeAndCount = solverType | (12 << 16);
        s.week = static_cast<uint16_t>(week);
        s.secondOfWeek = second;
        s.latitude = latDeg * kRadPerDeg;
        s.longitude = lonDeg * kRadPerDeg;
        s.height = heightM;
        auto record = std::make_unique<CRecord>();
        record->FillFromSolution(XYZ(), XYZ(), s);
        records.push_back(std::move(record));
        return *records.back();
    }

    std::string GetName() const override { return name; }
    const CStation* GetStartStation() const override { return nullptr; }
    void CopyEndFilePoints(CollectPointLog& log) const override {
        log.Clear();
        log.CopyPointsFrom(roverMarkers);
    }
    void BuildCollectPoints(CollectPointLog& log) override {
        AttachTrackEpochs(records, BLH(XYZ()), log);  // vectors start at the earth's centre
    }
};

// Geodetic position (degrees, metres) of a point's first epoch.
inline void EpochPosition(const CCollectPoint& point, double& latDeg, double& lonDeg, double& heightM) {
    point.GetRecord(0)->GetCoordinates(nullptr, latDeg, lonDeg, heightM, kCoordGeodetic);
    latDeg /= kRadPerDeg;
    lonDeg /= kRadPerDeg;
}

}  // namespace tooltest
