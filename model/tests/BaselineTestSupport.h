// Kinematic solver results recorded by a peer tool, read back as the
// per-epoch records the kinematic driver hands to a baseline.
#pragma once

#include <filesystem>
#include <vector>

#include "model/KinematicEpochSolution.h"

namespace mtest {

// GPS week of the GEONET 0759/3040 session (2005-04-02, a Saturday).
inline constexpr int kGeonetWeek = 1316;

// The epochs of an RTKLIB position file in degrees, minutes and seconds
// ("%  GPST latitude(d'") ..."): Q 1 becomes solver type 4 (fix), 2 type 5
// (float), 5 type 1 (single); the rms is the horizontal sdn/sde norm.
// Empty when the file cannot be read.
std::vector<KinematicEpochSolution> ReadRtklibDmsPositions(const std::filesystem::path& path, int week);

// The recorded kinematic solution of the GEONET pair in the test data.
std::filesystem::path GeonetKinematicPositions();

}  // namespace mtest
