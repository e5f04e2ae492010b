// Camera event matching on the real DJI Phantom 4 RTK event file: the
// folder checks, camera positions against GeographicLib, the CSV table,
// the tagged photo copies and the worker's protocol.
#include "tools/MrkMatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <GeographicLib/LocalCartesian.hpp>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "model/Baseline.h"
#include "platform/Programs.h"
#include "platform/testing/TestData.h"
#include "reports/tests/ReportTestSupport.h"
#include "tools/ExifGeotag.h"
#include "tools/MatchMessages.h"
#include "tools/tests/TrackFixture.h"

namespace fs = std::filesystem;
using reporttest::TempFolder;
using TestTrack = tooltest::RecordTrack;

namespace {

const fs::path kMrk = "geotag/dji_p4rtk_100_0004/100_0004_Timestamp.MRK";
const fs::path kSmallPhoto = "geotag/photos/exiftool_GPS.jpg";

// A camera folder as the drone leaves it: the real event file (linked, not
// copied) and one small photo per event, DJI_0001.JPG onwards.
void MakeCameraFolder(const fs::path& folder, int photos) {
    fs::create_directories(folder);
    fs::create_symlink(vtest::TestDataFile(kMrk), folder / "100_0004_Timestamp.MRK");
    for (int i = 1; i <= photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DJI_%04d.JPG", i);
        fs::copy_file(vtest::TestDataFile(kSmallPhoto), folder / name);
        fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A trajectory whose epochs lie 0.1 s either side of each event, the event's
// own position halfway between them: every event lands on an interpolated
// epoch at the drone's logged position.
void TrajectoryAroundEvents(TestTrack& track, MrkEventList& events) {
    CItemMRK e;
    for (bool ok = events.GetFirst(e); ok; ok = events.GetNext(e)) {
        track.AddEpoch(e.week, e.second - 0.1, e.latitudeDeg - 1e-6, e.longitudeDeg - 2e-6, e.heightM - 0.5);
        track.AddEpoch(e.week, e.second + 0.1, e.latitudeDeg + 1e-6, e.longitudeDeg + 2e-6, e.heightM + 0.5);
    }
}

// The camera position of an event from the drone's logged antenna position,
// by GeographicLib's local east-north-up frame.
void ExpectedCamera(const CItemMRK& e, double& lat, double& lon, double& h) {
    const GeographicLib::LocalCartesian frame(e.latitudeDeg, e.longitudeDeg, e.heightM);
    frame.Reverse(e.eastMm / 1000.0, e.northMm / 1000.0, e.verticalMm / 1000.0, lat, lon, h);
}

// A tag of one to three rationals as degrees + minutes/60 + seconds/3600.
double Rationals(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return NAN;
    double value = 0, unit = 1;
    for (long i = 0; i < it->count(); ++i, unit *= 60) value += it->toFloat(i) / unit;
    return value;
}

class RealEventFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(vtest::TestDataFile(kMrk)) || !fs::exists(vtest::TestDataFile(kSmallPhoto)))
            GTEST_SKIP() << "test data not found: " << vtest::TestDataFile(kMrk);
        camera = tmp.Path() / "100_0004";
        MakeCameraFolder(camera, 163);
        ASSERT_TRUE(events.Load(vtest::TestDataFile(kMrk).string()));
        TrajectoryAroundEvents(track, events);
        project = tmp.Path() / "project";
        fs::create_directories(project / "Report" / "Match");
    }

    TempFolder tmp;
    fs::path camera, project;
    MrkEventList events;
    TestTrack track;
};

TEST_F(RealEventFolder, EveryEventBecomesACameraPosition) {
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string() + "/"), 0);
    const std::vector<MrkMatchRow> rows = match.Rows();
    ASSERT_EQ(rows.size(), 163u);
    for (size_t i = 0; i < rows.size(); ++i) {
        CItemMRK e;
        ASSERT_TRUE(events.Lookup(static_cast<int>(i) + 1, e));
        double lat = 0, lon = 0, h = 0;
        ExpectedCamera(e, lat, lon, h);
        EXPECT_EQ(rows[i].num, std::to_string(i + 1));
        EXPECT_EQ(rows[i].picture, "DJI_" + std::string(i + 1 < 10 ? "000" : i + 1 < 100 ? "00" : "0") +
                                       std::to_string(i + 1) + ".JPG");
        EXPECT_NEAR(std::stod(rows[i].lat), lat, 1e-9) << i;  // ~0.1 mm
        EXPECT_NEAR(std::stod(rows[i].lon), lon, 1e-9) << i;
        EXPECT_NEAR(std::stod(rows[i].height), h, 1e-4) << i;
    }
    // Event 1 at 275295.301059 s of week 2024, shown in GPS time.
    EXPECT_EQ(rows[0].time, "04:28:15.301");
    EXPECT_EQ(match.CheckOutput(), 0);
}

TEST_F(RealEventFolder, CsvTableHoldsOneLinePerPhoto) {
    track.name = "P4/RTK";  // a name that would leave the folder as a path
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    const std::string folder = CMrkMatch::ReportFolder(project.string());
    int calls = 0, lastI = -1, lastN = -1;
    const MrkOutputResult result =
        match.WriteOutput(folder, true, false, [&](int i, int n) { ++calls, lastI = i, lastN = n; });
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(calls, 164);
    EXPECT_EQ(lastI, 163);
    EXPECT_EQ(lastN, 163);
    const std::string text = reporttest::ReadAll(fs::path(folder) / "P4_RTK Mrk.csv");
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        ++n;
        if (n == 1) {
            CItemMRK e;
            ASSERT_TRUE(events.Lookup(1, e));
            double lat = 0, lon = 0, h = 0;
            ExpectedCamera(e, lat, lon, h);
            double a = 0, b = 0, c = 0;
            EXPECT_EQ(line.substr(0, 27), "1    , DJI_0001.JPG      , ");
            ASSERT_EQ(std::sscanf(line.c_str() + 27, "%lf, %lf, %lf", &a, &b, &c), 3) << line;
            EXPECT_NEAR(a, lat, 1e-9);
            EXPECT_NEAR(b, lon, 1e-9);
            EXPECT_NEAR(c, h, 1e-4);
        }
    }
    EXPECT_EQ(n, 163);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "DJI_0001.JPG"));  // no photos without EXIF
}

TEST_F(RealEventFolder, ExifOutputTagsCopiesAndReplacesAPhotoAlreadyThere) {
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    const fs::path folder = CMrkMatch::ReportFolder(project.string());
    // A different photo already under the first name (an earlier output's
    // copy): replaced by this flight's photo, tagged once.
    const fs::path lund = vtest::TestDataFile("geotag/photos/lund_01.jpg");
    VTEST_REQUIRE_DATA(lund);
    fs::copy_file(lund, folder / "DJI_0001.JPG");
    fs::permissions(folder / "DJI_0001.JPG", fs::perms::owner_read | fs::perms::owner_write);
    MrkOutputResult result = match.WriteOutput(folder.string(), false, true, [](int, int) {});
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.photosTagged, 163);
    const std::string firstRun = reporttest::ReadAll(folder / "DJI_0001.JPG");
    // A second output writes the same bytes again: no tags on top of tags.
    result = match.WriteOutput(folder.string(), false, true, [](int, int) {});
    EXPECT_EQ(reporttest::ReadAll(folder / "DJI_0001.JPG"), firstRun);

    EXPECT_FALSE(fs::exists(folder / "Rover 1 Mrk.csv"));
    EXPECT_LT(fs::file_size(folder / "DJI_0001.JPG"), fs::file_size(lund));
    for (int index : {1, 80, 163}) {
        char name[32];
        std::snprintf(name, sizeof name, "DJI_%04d.JPG", index);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open((folder / name).string());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        CItemMRK e;
        ASSERT_TRUE(events.Lookup(index, e));
        double lat = 0, lon = 0, h = 0;
        ExpectedCamera(e, lat, lon, h);
        // Tags truncate to 0.001" and 0.1 mm; the oracle may sit across a step.
        EXPECT_NEAR(Rationals(exif, "Exif.GPSInfo.GPSLatitude"), std::fabs(lat), 1.5 / 3600e3);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitudeRef"))->toString(), "S");
        EXPECT_NEAR(Rationals(exif, "Exif.GPSInfo.GPSLongitude"), lon, 1.5 / 3600e3);
        EXPECT_NEAR(Rationals(exif, "Exif.GPSInfo.GPSAltitude"), h, 1.5e-4);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"))->toString(),
                  "charset=Ascii VESTREL KELDGNSS");
    }
    // The photos of the camera folder are never written.
    EXPECT_EQ(reporttest::ReadAll(camera / "DJI_0001.JPG"), reporttest::ReadAll(vtest::TestDataFile(kSmallPhoto)));
}

// A table that cannot be created is an error the user sees; the photos are
// tagged all the same.
TEST_F(RealEventFolder, CsvThatCannotBeCreatedIsReportedAndPhotosStillTagged) {
    track.name = "Rover 1";
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    const fs::path folder = CMrkMatch::ReportFolder(project.string());
    fs::create_directory(folder / "Rover 1 Mrk.csv");  // a folder in the table's place
    fs::create_directory(folder / ".Rover 1 Mrk.csv.part");
    const MrkOutputResult result = match.WriteOutput(folder.string(), true, true, [](int, int) {});
    EXPECT_NE(result.error.find("Rover 1 Mrk.csv"), std::string::npos) << result.error;
    EXPECT_EQ(result.photosTagged, 163);
    EXPECT_TRUE(fs::is_regular_file(folder / "DJI_0163.JPG"));
}

TEST_F(RealEventFolder, FolderChecksAnswerTheirMessages) {
    CMrkMatch match(track);
    EXPECT_EQ(match.CheckOutput(), kMsgChooseFolderFirst);

    const fs::path noPhotos = tmp.Path() / "empty";
    fs::create_directories(noPhotos);
    EXPECT_EQ(match.SelectFolder(noPhotos.string()), kMsgInvalidPhotoFolder);

    const fs::path noMrk = tmp.Path() / "no_mrk";
    fs::create_directories(noMrk);
    fs::copy_file(vtest::TestDataFile(kSmallPhoto), noMrk / "DJI_0001.JPG");
    EXPECT_EQ(match.SelectFolder(noMrk.string()), kMsgNoMrkFile);

    reporttest::WriteAll(noMrk / "broken.mrk", "not an event line\n");
    EXPECT_EQ(match.SelectFolder(noMrk.string()), kMsgMrkUnreadable);

    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    ASSERT_EQ(match.Rows().size(), 163u);
    fs::remove(camera / "DJI_0163.JPG");  // 162 photos, 163 events
    EXPECT_EQ(match.SelectFolder(camera.string()), kMsgPhotoCountMismatch);
    // The rows shown before stay, their photos and events with them.
    ASSERT_EQ(match.Rows().size(), 163u);
    EXPECT_EQ(match.Rows()[162].picture, "DJI_0163.JPG");
    EXPECT_EQ(match.SelectFolder(noMrk.string()), kMsgMrkUnreadable);
    EXPECT_EQ(match.Rows()[0].picture, "DJI_0001.JPG");
    EXPECT_EQ(match.Photos().GetCount(), 163);
    EXPECT_EQ(match.Events().GetCount(), 163);

    TestTrack elsewhere;  // a trajectory of another hour
    elsewhere.AddEpoch(2024, 1000.0, -36.4, 174.6, 100);
    elsewhere.AddEpoch(2024, 1001.0, -36.4, 174.6, 100);
    CMrkMatch other(elsewhere);
    fs::copy_file(vtest::TestDataFile(kSmallPhoto), camera / "DJI_0163.JPG");
    EXPECT_EQ(other.SelectFolder(camera.string()), kMsgMrkTimeMismatch);
    EXPECT_TRUE(other.Rows().empty());
    EXPECT_EQ(other.CheckOutput(), kMsgChooseFolderFirst);
}

TEST_F(RealEventFolder, WorkerReportsProgressAndRefusesCloseWhileWriting) {
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);

    std::vector<platform::Message> seen;
    int closeWhileWriting = -1;
    bool secondStarted = true;
    std::string endedFolder;
    platform::DirectMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        seen.push_back(m);
        if (m.wParam == kMrkProgressPosition && m.lParam == 5) {
            closeWhileWriting = match.CloseRequest();
            secondStarted = match.StartOutput({project.string(), true, false}, dialog);
        }
        if (m.wParam == kMrkOutputEnded) endedFolder = reinterpret_cast<const MrkOutputResult*>(m.lParam)->reportFolder;
        return 0;
    });
    EXPECT_FALSE(match.StartOutput({project.string(), false, false}, dialog));  // neither output: nothing
    ASSERT_TRUE(match.StartOutput({project.string(), true, false}, dialog));
    match.WaitOutput();

    EXPECT_EQ(closeWhileWriting, kMsgStillWriting);
    EXPECT_FALSE(secondStarted);  // one output at a time
    EXPECT_EQ(match.CloseRequest(), 0);
    EXPECT_TRUE(match.IsIdle());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().wParam, kMrkProgressRange);
    EXPECT_EQ(seen.front().lParam, 163);
    EXPECT_EQ(seen.back().wParam, kMrkOutputEnded);
    EXPECT_EQ(seen[seen.size() - 2].lParam, 163);  // the bar ends full
    EXPECT_EQ(fs::path(endedFolder), project / "Report" / "Match" / "");
    EXPECT_TRUE(fs::exists(project / "Report" / "Match" / "Rover 1 Mrk.csv"));
}

// As the dialog runs it: messages reach the dialog's own thread through its
// queue, and the worker's end waits until that thread has handled it.
TEST_F(RealEventFolder, WorkerEndReachesTheDialogThroughItsQueue) {
    CMrkMatch match(track);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    bool ended = false;
    int positions = 0;
    platform::QueuedMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        EXPECT_EQ(m.code, kMsgMrkOutput);
        if (m.wParam == kMrkProgressPosition) ++positions;
        if (m.wParam == kMrkOutputEnded) ended = true;
        return 0;
    });
    ASSERT_TRUE(match.StartOutput({project.string(), true, true}, dialog));
    while (!ended) dialog.WaitAndProcess(std::chrono::milliseconds(50));
    match.WaitOutput();
    EXPECT_EQ(positions, 164);
    EXPECT_TRUE(fs::exists(project / "Report" / "Match" / "DJI_0100.JPG"));
}

// From a kinematic baseline of the project: its solved epochs lie 0.1 s
// either side of each event, so every event takes an epoch interpolated
// into the baseline's track; the photos' tags, read back by exiftool, hold
// the camera positions.
TEST_F(RealEventFolder, BaselinePhotosCarryInterpolatedPositionsReadByExiftool) {
    CBaseline baseline;
    baseline.SetName("Flight 4");
    CItemMRK e;
    for (bool ok = events.GetFirst(e); ok; ok = events.GetNext(e))
        for (const double side : {-1.0, 1.0}) {
            KinematicEpochSolution s;
            s.typeAndCount = 4 | (12 << 16);
            s.week = static_cast<uint16_t>(e.week);
            s.secondOfWeek = e.second + 0.1 * side;
            s.latitude = (e.latitudeDeg + 1e-6 * side) * tooltest::kRadPerDeg;
            s.longitude = (e.longitudeDeg + 2e-6 * side) * tooltest::kRadPerDeg;
            s.height = e.heightM + 0.5 * side;
            baseline.AddSolutionRecord(XYZ(), &s, nullptr);
        }
    ASSERT_EQ(baseline.GetRecordCount(), 2 * 163);
    CBaselineTrajectory trajectory(baseline);
    CMrkMatch match(trajectory);
    ASSERT_EQ(match.SelectFolder(camera.string()), 0);
    EXPECT_EQ(baseline.GetRecordCount(), 3 * 163);  // one interpolated epoch per event
    const fs::path folder = CMrkMatch::ReportFolder(project.string());
    const MrkOutputResult result = match.WriteOutput(folder.string(), true, true, [](int, int) {});
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.photosTagged, 163);
    EXPECT_TRUE(fs::exists(folder / "Flight 4 Mrk.csv"));

    const fs::path out = tmp.Path() / "exiftool.csv";
    std::vector<std::string> args = {"-c", "exiftool -n -csv -GPSLatitude -GPSLongitude -GPSAltitude "
                                           "-GPSAltitudeRef \"$@\" > \"$0\"", out.string()};
    for (int index : {1, 81, 163}) {
        char name[32];
        std::snprintf(name, sizeof name, "DJI_%04d.JPG", index);
        args.push_back((folder / name).string());
    }
    ASSERT_EQ(platform::StartProgram("sh", args, true).exitCode, 0) << "exiftool is needed";
    std::istringstream lines(reporttest::ReadAll(out));
    std::string line;
    std::getline(lines, line);  // SourceFile,GPSLatitude,GPSLongitude,GPSAltitude,GPSAltitudeRef
    int rows = 0;
    while (std::getline(lines, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream f(line);
        std::string file;
        double lat = 0, lon = 0, alt = 0;
        int ref = -1;
        ASSERT_TRUE(f >> file >> lat >> lon >> alt >> ref) << line;
        const int index = std::stoi(fs::path(file).stem().string().substr(4));
        ASSERT_TRUE(events.Lookup(index, e));
        double elat = 0, elon = 0, eh = 0;
        ExpectedCamera(e, elat, elon, eh);
        SCOPED_TRACE(file);
        // exiftool writes the south latitude as a positive number with its Ref in -n mode;
        // the tags carry 0.001" and 0.1 mm.
        EXPECT_NEAR(std::fabs(lat), std::fabs(elat), 1.5 / 3600e3);
        EXPECT_NEAR(lon, elon, 1.5 / 3600e3);
        EXPECT_NEAR(ref == 1 ? -alt : alt, eh, 2e-4);
        ++rows;
    }
    EXPECT_EQ(rows, 3);
}

TEST(CameraPosition, UpwardOffsetRaisesTheHeightOnly) {
    TestTrack track;
    track.AddEpoch(2024, 10.0, 22.5, 114.5, 111.357);
    CollectPointLog log;
    log.AddCollectPoint("1", 2024, 10.0, 2024, 10.0, 0.0);
    track.BuildCollectPoints(log);
    ASSERT_EQ(log.GetPointCount(), 1);
    CItemMRK e;
    e.verticalMm = 1000;
    double lat = 0, lon = 0, h = 0;
    ASSERT_TRUE(CameraPosition(*log.GetPointAt(0), nullptr, e, lat, lon, h));
    EXPECT_NEAR(lat, 22.5, 1e-11);
    EXPECT_NEAR(lon, 114.5, 1e-11);
    EXPECT_NEAR(h, 112.357, 1e-6);
    // A point without an epoch has no position.
    CCollectPoint empty("2", 2024, 1.0, 2024, 1.0, 0.0);
    EXPECT_FALSE(CameraPosition(empty, nullptr, e, lat, lon, h));
}

}  // namespace
