// Heights above the project's geoid. Each grid file is read once per path
// and kept for the life of the program: epochs and stations reduce their
// heights through the one copy. Safe to call from worker threads.
#pragma once

#include <string>

// When the grid of that path loads (now or earlier), height becomes the
// height minus the undulation at (latitude, longitude) in radians (unchanged
// outside the grid) and the result is true. A path that does not load gives
// false and leaves height alone; it is tried again on the next call.
bool ReduceToGeoid(const std::string& gridPath, double latitude, double longitude, double& height);
