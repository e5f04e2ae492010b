// An observation file held in memory for the line and vector tests: epochs
// given directly (built by hand or read from a real RINEX file), the pair
// walk and the satellite list of the real file object, and the epoch record
// compacted by obsio's epoch class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "model/LineEndFile.h"

// Held by pointer: its header's time constants clash with the core's.
class SatelliteList;

namespace mtest {

class MemoryLineEndFile : public LineEndFile {
public:
    MemoryLineEndFile(std::string title, std::string marker);
    ~MemoryLineEndFile() override;

    // Appends an epoch at (week, second) holding the given satellites with
    // an L1/L2 code and phase each.
    void AddEpoch(int week, double second, const std::vector<int>& satellites);
    void AddEpoch(const tag_StaticEpoch& epoch) { epochs.push_back(epoch); }
    // Sets the first/last seconds and day from the epochs and fills the
    // satellite list the way the file's epoch scan does.
    void Scan();

    std::string GetFilePath() const override { return "/data/" + title + ".05o"; }
    std::string GetFileName() const override { return title + ".05o"; }
    std::string GetFileTitle() const override { return title; }
    std::string GetMarkerName() const override { return marker; }
    int GetFirstDay() const override { return firstDay; }
    int GetFirstSecond() const override { return firstSecond; }
    int GetLastSecond() const override { return lastSecond; }
    XYZ GetXyz() const override { return xyz; }
    CStation* GetStation() const override { return station; }
    XYZ GetAntennaXyz() const override { return antennaXyz; }
    double GetAntennaHeight() const override { return antennaHeight; }
    const CollectPointLog& GetCollectPoints() const override { return *collectPoints; }
    int GetReceiverBrand() const override { return brand; }
    int GetFrequencyClass() const override { return frequencyClass; }
    const SatelliteList& GetSatelliteList() const override { return *satellites; }
    int GetFirstEphemerisWeek() const override { return ephemerisWeek; }
    bool HasNavigationFile() const override { return !navFiles.empty(); }
    void CopyNavigationFilesFrom(const LineEndFile& other) override;
    bool HasPointEndingAt(double second) const override;
    void FillStationInfo(tag_SolveStation& s) const override;
    bool ReadFirstEpoch(tag_StaticEpoch& epoch) override;
    bool ReadNextEpoch(tag_StaticEpoch& epoch) override;
    int StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override;
    int ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override;
    bool PeekEpochAfterPair(tag_StaticEpoch& epoch) override;
    void SubtractGlonassBias(tag_StaticEpoch& epoch) const override;
    void CompactEpoch(tag_StaticEpoch& epoch) const override;

    std::string title;
    std::string marker;
    std::vector<tag_StaticEpoch> epochs;
    int firstDay = 0;
    int firstSecond = 0;
    int lastSecond = 0;
    XYZ xyz;
    CStation* station = nullptr;
    int brand = 2;
    int frequencyClass = 1;
    int ephemerisWeek = -1;
    float glonassBias = 19.06f;
    std::vector<std::string> navFiles;
    std::vector<double> pointEnds;  // seconds of week where collected points end
    std::unique_ptr<SatelliteList> satellites;
    XYZ antennaXyz;
    double antennaHeight = 0.0;
    std::unique_ptr<CollectPointLog> collectPoints;

private:
    int Advance(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next);

    size_t m_sequential = 0;
    size_t m_pairNext = 0;  // index of the pair's next epoch
    bool m_pairAtEnd = false;
    tag_StaticEpoch m_current{};
    tag_StaticEpoch m_next{};
};

// A solution row of the static solver with the fields the vector reads.
tag_ServerResult ResultRow(int type, int ratioX10, double rms, double dx = 0, double dy = 0, double dz = 0);

// The GEONET 3040 (start) and 0759 (end) files of the test data as line ends.
struct GeonetPair {
    std::unique_ptr<MemoryLineEndFile> base;
    std::unique_ptr<MemoryLineEndFile> rover;
};
GeonetPair LoadGeonetPair();
std::filesystem::path GeonetDir();

}  // namespace mtest
