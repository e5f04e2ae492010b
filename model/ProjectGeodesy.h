// What the project model reads of the project's geodetic object: the two
// forms of the project coordinate system, the datum shift between them, the
// geoid grid file and the stages of the network adjustment. The adjustment
// object of the processing layer implements it; the model never sees more.
#pragma once

#include <string>

#include "core/CoordSys.h"
#include "core/TorvinDatum.h"

class ProjectGeodesy {
public:
    virtual ~ProjectGeodesy() = default;

    // The project projection on the WGS-84 ellipsoid.
    virtual COORDSYS_PARAM GetWgs84CoordSys() const = 0;
    // The project coordinate system with its local ellipsoid: the current
    // coordinate system between operations.
    virtual COORDSYS_PARAM GetLocalCoordSys() const = 0;
    virtual TORVIN_DATUM GetDatum() const = 0;
    // Path of the project's ".GRD" geoid grid; empty when there is none.
    virtual std::string GetGeoidFilePath() const = 0;

    // Stage flags of the last adjustment.
    virtual bool IsFreeAdjusted() const = 0;
    virtual bool Is2DAdjusted() const = 0;
    virtual bool Is3DAdjusted() const = 0;
    virtual bool IsHeightFitted() const = 0;
    // 0, 1 or 2: one, two or three sigma.
    virtual int GetConfidenceIndex() const = 0;
};

// Installs the project's local coordinate system when the scope ends, on
// every path out (returns and exceptions alike), so that an operation that
// switches to the WGS-84 form never leaves it current.
class LocalCoordSysRestorer {
public:
    explicit LocalCoordSysRestorer(const COORDSYS_PARAM& local) : m_local(local) {}
    ~LocalCoordSysRestorer() { SetCoordinateSystem(m_local); }
    LocalCoordSysRestorer(const LocalCoordSysRestorer&) = delete;
    LocalCoordSysRestorer& operator=(const LocalCoordSysRestorer&) = delete;

private:
    COORDSYS_PARAM m_local;
};
