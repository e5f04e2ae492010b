// What a station reads of the observation file that it occupies. The
// observation file class implements it; a station holds it without owning.
#pragma once

#include <string>

#include "core/Coordinates.h"

class CStation;

class StationFile {
public:
    virtual ~StationFile() = default;

    virtual std::string GetMarkerName() const = 0;
    // The file's own (single-point) position, geodetic.
    virtual BLH GetPosition() const = 0;
    // Metres.
    virtual double GetAntennaHeight() const = 0;
    // The file's link back to its station.
    virtual void SetStation(CStation* station) = 0;
};
