// The HTML page of one analysed observation file: its properties, the
// quality conclusion per system, multipath and completeness per satellite
// and a time stamp, written through the report writer.
#pragma once

#include <string>
#include <vector>

#include "tools/quality/ObsQualityStats.h"

// The pass/fail limits the user sets; completeness in percent.
struct QualityLimits {
    double mp1 = 0.5;
    double mp2 = 0.65;
    double completeness = 90.0;
    double slipRatio = 4000.0;
};

// A group passes when it stays strictly inside every limit. Data without
// any slip passes the slip test however short it is: its ratio is only its
// observation count then (an hour of 30 s data holds about a thousand),
// which says nothing about slips.
bool QualityPasses(const QualityLimits& limits, double mp1, double mp2, double completeness, int slips,
                   int slipRatio);

// "G01", "R01", "E01", "C01"; the further BDS sets "B.." and "Q..", others "X...".
std::string QualitySatelliteText(int satIndex);

// The satellite-system code (the noise pass's index) of a quality group.
int QualityGroupSystemCode(int group);

struct QualityReportInput {
    const CObsFile* file = nullptr;
    const ObsQualityStats* stats = nullptr;
    QualityLimits limits;
    float cutoffDeg = 10.0f;
    std::vector<int> excluded;
    std::string reportFolder;  // with its trailing separator
    std::string styleFile;     // "ReportStyle.dat" of the program
};

// Writes "数据质量报告(<file title>).html" into the report folder (the title
// one sanitised file-name component) and answers its path; empty when the
// page could not be written whole.
std::string WriteQualityReport(const QualityReportInput& input);
