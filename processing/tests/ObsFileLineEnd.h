// A real observation file as the end of a line, for the driver tests: the
// observation file object answers the line's questions about its file, and
// its epochs reach the line as solver epoch records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/LineEndFile.h"
#include "obsio/FileGNSS.h"
#include "platform/testing/TestData.h"
#include "obsio/Epoch.h"
#include "obsio/ObsFile.h"

namespace ptest {

// Both bases declare methods of the same names. The overrides therefore call CObsFile's by
// qualified name; an unqualified call would find the override itself and recurse without end.
class ObsFileLineEnd : public CObsFile, public LineEndFile {
public:
    std::string GetFilePath() const override { return CObsFile::GetFilePath(); }
    std::string GetFileName() const override { return CObsFile::GetFileName(); }
    std::string GetFileTitle() const override { return CObsFile::GetFileTitle(); }
    std::string GetMarkerName() const override { return CObsFile::GetMarkerName(); }
    int GetFirstDay() const override { return CObsFile::GetFirstDay(); }
    int GetFirstSecond() const override { return CObsFile::GetFirstSecond(); }
    int GetLastSecond() const override { return CObsFile::GetLastSecond(); }
    XYZ GetXyz() const override { return CObsFile::GetXyz(); }
    CStation* GetStation() const override { return CObsFile::GetStation(); }
    int GetReceiverBrand() const override { return CObsFile::GetReceiverBrand(); }
    int GetFrequencyClass() const override { return CObsFile::GetFrequencyClass(); }
    const SatelliteList& GetSatelliteList() const override {
        // The cast lets this const override call the file's method on a non-const object.
        return const_cast<ObsFileLineEnd*>(this)->CObsFile::GetSatelliteList();
    }
    // Not forwarded to the file: the answer is -1 even when a navigation file is attached.
    int GetFirstEphemerisWeek() const override { return -1; }
    bool HasNavigationFile() const override { return CObsFile::HasNavigationFile(); }
    void CopyNavigationFilesFrom(const LineEndFile& other) override {
        // The cast goes across from one base to the other and succeeds for another ObsFileLineEnd.
        // For an end that is no CObsFile it gives null, and nothing is copied.
        if (auto* file = dynamic_cast<const CObsFile*>(&other)) CObsFile::CopyNavigationFilesFrom(*file);
    }
    bool HasPointEndingAt(double second) const override { return CObsFile::HasPointEndingAt(second); }
    void FillStationInfo(tag_SolveStation& station) const override { CObsFile::FillStationInfo(&station); }

    // The file reads into m_one first; Take then copies the record out if the read succeeded.
    bool ReadFirstEpoch(tag_StaticEpoch& epoch) override { return Take(CObsFile::ReadFirstEpoch(&m_one), epoch); }
    bool ReadNextEpoch(tag_StaticEpoch& epoch) override { return Take(CObsFile::ReadNextEpoch(&m_one), epoch); }
    int StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override {
        return TakePair(CObsFile::StartPairWalk(targetMs, &m_current, &m_next), current, next);
    }
    int ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override {
        // Passes the same two epochs that StartPairWalk filled, so a walk has to begin there.
        // Changes the caller makes to its own records do not reach them.
        return TakePair(CObsFile::ReadNextEpochs(targetMs, &m_current, &m_next), current, next);
    }
    void SubtractGlonassBias(tag_StaticEpoch& epoch) const override {
        // The correction is a method of CEpoch, so the record is copied into a temporary one and
        // back. The bias is that of this file, so an epoch must be given to the end it was read
        // from.
        CEpoch e;
        e.Record() = epoch;
        e.SubtractGlonassBias(GetGlonassBias());
        epoch = e.Record();
    }
    void CompactEpoch(tag_StaticEpoch& epoch) const override {
        CEpoch e;
        e.Record() = epoch;
        e.SortBySystem();
        epoch = e.Record();
    }

private:
    // On failure the caller's epoch keeps its former content.
    bool Take(bool ok, tag_StaticEpoch& epoch) const {
        if (ok) epoch = m_one.Record();
        return ok;
    }
    // Unlike Take, this copies both records whatever the answer, so the caller must look at the
    // answer before using them.
    int TakePair(int answer, tag_StaticEpoch& current, tag_StaticEpoch& next) const {
        current = m_current.Record();
        next = m_next.Record();
        return answer;
    }

    CEpoch m_one;
    CEpoch m_current;
    CEpoch m_next;
};

// The GEONET static pair of the test data (3040 the base, 0759 the rover).
inline std::filesystem::path GeonetDir() { return vtest::TestDataFile("static/geonet_0759_3040_2005"); }

// Opens and scans one file of the pair; false when it cannot be read.
inline bool OpenGeonetFile(ObsFileLineEnd& file, const std::string& name) {
    const int status = file.OpenFile((GeonetDir() / name).string(), kReaderRinex, false);
    // Either header status counts as opened, with or without a known position; any other returns
    // before the scan.
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    file.ScanEpochs();
    return true;
}

}  // namespace ptest
