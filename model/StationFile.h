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

    // What the station's list row and properties show of its file; a file
    // that cannot tell leaves them empty.
    virtual std::string GetStartTimeText() const { return std::string(); }
    virtual std::string GetEndTimeText() const { return std::string(); }
    virtual std::string GetReceiverId() const { return std::string(); }
    virtual int GetReceiverBrand() const { return 0; }
    virtual std::string GetAntennaType() const { return std::string(); }
    virtual int GetInterval() const { return 0; }
    virtual int GetEpochCount() const { return 0; }
};
