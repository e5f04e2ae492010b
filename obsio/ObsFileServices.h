// What an observation file needs of the layers above it. The processing
// layer implements the solver and settings services, the document the
// antenna library and the rebuild; obsio sees only these interfaces.
#pragma once

#include <cstdint>
#include <string>

#include "Basaltdll.h"
#include "core/Coordinates.h"

class CEpoch;
class CObsFile;

// The program's one static solver wrapper, as far as an observation file
// uses it: one run is one OpenForPositioning ... RemoveBaseline bracket.
class StaticSolverPort {
public:
    virtual ~StaticSolverPort() = default;

    virtual void InitSolveInfo(tagSOLVEINFO* info) = 0;
    virtual int OpenForPositioning(tagSOLVEINFO* info) = 0;
    virtual void RemoveBaseline() = 0;
    // The wrapper passes on only the records its system mask and health
    // tests accept.
    virtual void AddEphemeris(tag_ServerEphemeris* eph) = 0;
    virtual void AddEphemerisGLO(tag_TeshGloEphemeris* eph) = 0;
    virtual void SendEpochOrbit(int blockIndex, int satCount, const uint16_t* satellites,
                                const tagEpochOrbit* block) = 0;
    // 0 no position at that time, negative no position at all, positive a
    // position (ECEF, metres).
    virtual int GetSatellitePos(int satIndex, int week, double secondOfWeek, double xyz[3]) = 0;
    // Above 0 on success.
    virtual int SinglePosition(CEpoch* epoch, tag_SinglePosition* result) = 0;
    virtual int SinglePositionForAnalyse(CEpoch* epoch, tag_SinglePosition* result) = 0;
};

// The processing settings: they fill their part of the solver record.
class SolveSettings {
public:
    virtual ~SolveSettings() = default;
    // kind 0 static, 1 kinematic.
    virtual void FillSolveInfo(tagSOLVEINFO* info, int kind) const = 0;
};

// The antenna library's height rule: the antenna height from the antenna
// type, the measuring method (0-2) and the measured height.
class AntennaHeightRule {
public:
    virtual ~AntennaHeightRule() = default;
    virtual double AntennaHeight(const std::string& antennaType, int method, double measuredM) const = 0;
};

// The document that owns the observation file: after a marker rename or a
// static/kinematic change it removes the file's lines and station and
// rebuilds the project around the file.
class ObsFileDocument {
public:
    virtual ~ObsFileDocument() = default;
    virtual void RemoveStation(CObsFile* file) = 0;
};

// The observation quality check around one analysis run: a cancel test,
// a progress bar and the satellites the user left out.
class QualityCheckContext {
public:
    virtual ~QualityCheckContext() = default;
    virtual bool IsCancelled() const = 0;
    // The number of epochs analysed so far.
    virtual void SetProgress(int epochs) = 0;
    virtual bool IsExcluded(int satIndex) const = 0;
};

// One solved epoch as the averaged-coordinates page plots it.
struct AveragedEpoch {
    int satsUsed = 0;
    int gpsObserved = 0;
    int bdsObserved = 0;
    int gloObserved = 0;
    int galObserved = 0;
    XYZ markerXyz;           // the epoch's marker position, ECEF
    double clockS = 0.0;     // the first receiver clock unknown
    double secondOfWeek = 0.0;
    double sigma0M = 0.0;
    int gpsWeek = 0;
};

// The averaged-coordinates page while a position run fills it: it may stop
// the run, follows the epochs, plots each solved epoch and takes the mean.
class AveragingPage {
public:
    virtual ~AveragingPage() = default;
    virtual bool IsCancelled() const = 0;
    virtual void SetProgress(int epochs) = 0;
    virtual void AddEpoch(const AveragedEpoch& epoch) = 0;
    // The mean marker position (ECEF) and the antenna height (m).
    virtual void SetResult(const XYZ& meanXyz, double antennaHeightM) = 0;
};
