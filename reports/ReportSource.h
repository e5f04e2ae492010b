// What a report reads of the project: its name, its stations and vectors,
// the adjustment results and processing settings it prints, and the report
// settings the project keeps. The project document implements it, so the
// reports build below the document and see nothing else of it.
#pragma once

#include <cstdint>
#include <string>

class CBlProcessConfig;
class CGeodetic;
class CStation;
class CVector;

class ReportSource {
public:
    virtual ~ReportSource() = default;

    virtual std::string GetProjectName() const = 0;

    virtual int GetStationCount() const = 0;
    virtual CStation* GetStation(int i) const = 0;
    // -1 when no station has the name.
    virtual int FindStationIndex(const std::string& name) const = 0;
    virtual int GetVectorCount() const = 0;
    virtual CVector* GetVector(int i) const = 0;

    // The network adjustment's results and the baseline processing settings.
    virtual CGeodetic* GetGeodetic() const = 0;
    virtual CBlProcessConfig* GetBlProcessConfig() const = 0;

    // Which adjustment stages are switched on, and how the report shows them.
    virtual bool IsConstrained3DOn() const = 0;
    virtual bool IsConstrained2DOn() const = 0;
    virtual bool IsHeightFitOn() const = 0;
    virtual int32_t GetConfidenceLevel() const = 0;
    virtual double GetCovarianceScale() const = 0;
    // The report mask (bits kReport...Bit of AdjustmentReport.h).
    virtual uint32_t GetAdjustReportOption() const = 0;
    virtual bool IsTestOutputSuppressed() const = 0;

protected:
    ReportSource() = default;
    ReportSource(const ReportSource&) = default;
    ReportSource& operator=(const ReportSource&) = default;
};
