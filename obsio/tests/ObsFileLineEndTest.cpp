// An observation file serves a line as its end: two real GEONET RINEX files
// of one day form a static vector, and the line's common-epoch walk through
// the files must meet every second both files hold, the last included
// (counted from the RINEX text by the independent reader of these tests).
#include "obsio/ObsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>

#include "model/Vector.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPair = "static/geonet_0759_3040_2005";

struct OpenedPair {
    CObsFile start;
    CObsFile end;
};

void OpenStatic(CObsFile& file, const fs::path& path) {
    ASSERT_GE(file.OpenFile(path.string(), 2, false), 0) << path;
    file.ScanEpochs();
}

// The seconds of day of a RINEX 2 file's epoch lines, read from the text.
std::set<int> SecondsOfDay(const fs::path& path) {
    static const std::regex epochLine(R"(^ \d\d [ \d]\d [ \d]\d ([ \d]\d) ([ \d]\d) ([ \d]\d\.\d{7})  0)");
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::set<int> seconds;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, epochLine)) continue;
        seconds.insert(std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + static_cast<int>(std::lround(std::stod(m[3]))));
    }
    return seconds;
}

TEST(ObsFileLineEnd, NamesTimesAndEpochRecordsMatchTheFileOwnReads) {
    const fs::path path = vtest::TestDataFile(kPair / "07590920.05o");
    VTEST_REQUIRE_DATA(path);
    CObsFile file;
    OpenStatic(file, path);
    const LineEndFile& end = file;
    EXPECT_EQ(end.GetFileName(), file.GetFileName());
    EXPECT_EQ(end.GetFileTitle(), "07590920");
    EXPECT_EQ(end.GetMarkerName(), file.GetMarkerName());
    EXPECT_EQ(end.GetFirstSecond(), file.GetFirstSecond());
    EXPECT_EQ(&end.GetSatelliteList(), &file.GetSatelliteList());

    // The record reads walk the same epochs as the CEpoch reads.
    CObsFile twin;
    OpenStatic(twin, path);
    tag_StaticEpoch record{};
    CEpoch epoch;
    bool a = file.ReadFirstEpoch(record);
    bool b = twin.ReadFirstEpoch(&epoch);
    int count = 0;
    while (a && b) {
        ASSERT_EQ(record.gpsWeek, epoch.Record().gpsWeek);
        ASSERT_EQ(record.secondOfWeek, epoch.Record().secondOfWeek);
        ASSERT_EQ(record.satCount, epoch.Record().satCount);
        ++count;
        a = file.ReadNextEpoch(record);
        b = twin.ReadNextEpoch(&epoch);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(count, file.GetEpochCount());
}

TEST(ObsFileLineEnd, TwoRinexFilesFormAVectorWhoseWalkMeetsTheCommonSeconds) {
    const fs::path startPath = vtest::TestDataFile(kPair / "07590920.05o");
    const fs::path endPath = vtest::TestDataFile(kPair / "30400920.05o");
    VTEST_REQUIRE_DATA(startPath);
    VTEST_REQUIRE_DATA(endPath);
    OpenedPair pair;
    OpenStatic(pair.start, startPath);
    OpenStatic(pair.end, endPath);

    CVector vector;
    ASSERT_TRUE(vector.Attach(&pair.start, &pair.end, 1, 1000.0, nullptr));
    EXPECT_EQ(vector.GetStartFile(), static_cast<LineEndFile*>(&pair.start));
    EXPECT_EQ(vector.GetStartFilePath(), pair.start.GetFilePath());
    EXPECT_EQ(vector.GetEndFilePath(), pair.end.GetFilePath());
    EXPECT_EQ(vector.GetFileTitlePair(), "07590920-30400920");

    std::set<int> common;
    const std::set<int> end = SecondsOfDay(endPath);
    for (int s : SecondsOfDay(startPath))
        if (end.count(s)) common.insert(s);
    ASSERT_FALSE(common.empty());

    tag_StaticEpoch a{};
    tag_StaticEpoch b{};
    std::set<int> walked;
    for (bool ok = vector.FirstCommonEpoch(pair.end.GetInterval(), a, b); ok; ok = vector.NextCommonEpoch(a, b)) {
        // Both files tag whole seconds within the walk's tolerance.
        EXPECT_NEAR(a.secondOfWeek, b.secondOfWeek, 0.025);
        walked.insert(static_cast<int>(std::lround(b.secondOfWeek)) % 86400);
    }
    EXPECT_EQ(walked, common);
}

}  // namespace
