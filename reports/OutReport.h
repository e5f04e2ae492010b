// The report object of the frame reports (loop closure, trajectory): one
// lives on the stack for one report run. It keeps the project document, the
// section numbering and a register of the sections written, and offers the
// sections those reports share. Pages go through CHtmlFrameDoc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/TorvinDatum.h"
#include "processing/Cycle.h"
#include "reports/HtmlFrameDoc.h"

class CVector;
class CVestrelConfig;
class CVestrelDoc;

// What the loop-closure report reads of the project document, handed over
// by the document's closure-report command.
struct ClosureReportInput {
    std::string projectFolder;  // with or without a final separator
    std::string projectName;
    std::vector<const CVector*> vectors;  // the document's vectors in order; null: absent
    std::vector<const CCycle*> loops;     // the document's loops in order; null: absent
    const CVestrelConfig* config = nullptr;  // the loop-closure settings
    LoopCounters statistics;                 // the counts of the last loop search
    // True when the start or end observation file of the vector has a
    // precise orbit file; without it every vector shows broadcast orbits.
    std::function<bool(const CVector&)> hasPreciseOrbit;
    // Fits the document's map to (0, 0, width, height) and draws the
    // vectors and then the stations shown for the map draw flags; without
    // it the network picture stays blank.
    std::function<void(platform::Canvas* dc, int width, int height)> drawNetwork;
};

class COutReport {
public:
    // One register entry per heading or picture a section writes.
    struct WSection {
        int32_t section = 0;
        int32_t subSection = 0;
        int32_t unused3 = 0;
        int32_t unused4 = 0;
        int32_t unused5 = 0;
        int32_t picture = 0;  // 1 in the entry of a picture section
        int32_t unused7 = 0;
        int32_t unused8 = 0;
        int32_t unused9 = 0;
    };

    explicit COutReport(CVestrelDoc* document) : m_document(document) {}

    CVestrelDoc* GetDocument() const { return m_document; }
    int GetSectionNumber() const { return m_section; }
    void SetSectionNumber(int section) { m_section = section; }
    int GetSubSectionNumber() const { return m_subSection; }
    void SetSubSectionNumber(int subSection) { m_subSection = subSection; }

    void AddSection(const WSection& entry) { m_sections.push_back(entry); }
    const std::vector<WSection>& GetSections() const { return m_sections; }

    // First section of both frame reports: the project name and the time of
    // writing. Uses its own section number and sub-section 1; the object's
    // counters stay.
    void WriteProjectProperties(CHtmlFrameDoc* writer, int section, const std::string& projectName);

    // Chapter "坐标系统": the datum name, its ellipsoid and its projection.
    void WriteCoordinateSystemSection(CHtmlFrameDoc* writer, int section, TORVIN_DATUM datum);
    void WriteEllipsoidTable(CHtmlFrameDoc* writer, int section, int subSection, const TORVIN_DATUM& datum);
    void WriteProjectionTable(CHtmlFrameDoc* writer, int section, int subSection, TORVIN_DATUM datum);

    // Chapter "解算参数" from the processing settings. Config is the
    // project's processing settings class; the chapter reads it only
    // through the getters that ProcessingSettingsValues lists.
    template <class Config>
    void WriteProcessingSettingsSection(CHtmlFrameDoc* writer, int section, const Config* config);

    // The values of the settings chapter, in the units the table prints.
    struct ProcessingSettingsValues {
        int sampleIntervalMs = 0;
        int elevationMaskDeg = 0;
        int systemUse[4] = {};  // GPS, BDS, GLONASS, Galileo: 1 used
        int partialFixing = 0;
        int usePseudorange = 0;
        int ionoModel = 0;
        int tropoModel = 0;
        int minEpochs = 0;
        int maxEpochs = 0;
        int minDurationMin = 0;
        double maxDistanceKm = 0.0;
        double grossErrorFactor = 0.0;
        double warningRatio = 0.0;
        double bdsTimeOffsetS = 0.0;
        double temperatureC = 0.0;
        double pressureMb = 0.0;
        double humidityPercent = 0.0;
        int refSatellite = 0;
        int lliWarning = 0;
    };
    void WriteProcessingSettingsTable(CHtmlFrameDoc* writer, int section, const ProcessingSettingsValues& values);

    // The loop-closure report in the folder "Report/Closure/" below the
    // project folder: project properties, baselines, loops and the summary
    // with the network picture; the frameset is then shown through opener.
    void WriteClosureReport(const ClosureReportInput& input,
                            CHtmlFrameDoc::Opener opener = CHtmlFrameDoc::OpenInBrowser);
    // The sections of that report; each returns 1.
    int WriteBaselineSection(CHtmlFrameDoc* writer, const ClosureReportInput& input);
    int WriteLoopSection(CHtmlFrameDoc* writer, const ClosureReportInput& input);
    int WriteLoopSummary(CHtmlFrameDoc* writer, const ClosureReportInput& input);
    int WriteNetworkPicture(CHtmlFrameDoc* writer, const ClosureReportInput& input);

private:
    CVestrelDoc* m_document = nullptr;  // not owned
    std::vector<WSection> m_sections;
    int m_subSection = 0;
    int m_section = 0;
};

// The projection of a datum of a type other than 0 as (value, label) text
// pairs, value first: element 2k a value, 2k + 1 its label. Only UTM (type
// 2) has pairs; every other type leaves the list empty.
void WriteProjectionReport(const TORVIN_DATUM& datum, std::vector<std::string>& list);

template <class Config>
void COutReport::WriteProcessingSettingsSection(CHtmlFrameDoc* writer, int section, const Config* config) {
    ProcessingSettingsValues v;
    v.sampleIntervalMs = config->GetSampleIntervalMs();
    v.elevationMaskDeg = config->GetElevationMask();
    for (int system = 1; system <= 4; ++system) v.systemUse[system - 1] = config->GetSystemUse(system);
    v.partialFixing = config->GetPartialFixing();
    v.usePseudorange = config->GetUsePseudorange();
    v.ionoModel = config->GetIonoModel();
    v.tropoModel = config->GetTropoModel();
    v.minEpochs = config->GetMinEpochs();
    v.maxEpochs = config->GetMaxEpochs();
    v.minDurationMin = config->GetMinDurationMin();
    v.maxDistanceKm = config->GetMaxDistanceKm();
    v.grossErrorFactor = config->GetGrossErrorFactor();
    v.warningRatio = config->GetWarningRatio();
    v.bdsTimeOffsetS = config->GetBdsTimeOffset();
    v.temperatureC = config->GetTemperature();
    v.pressureMb = config->GetPressure();
    v.humidityPercent = config->GetHumidity();
    v.refSatellite = config->GetRefSatellite();
    v.lliWarning = config->GetLliWarning();
    WriteProcessingSettingsTable(writer, section, v);
}
