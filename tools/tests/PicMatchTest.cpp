// Photo matching: markers on the trajectory paired in order with photos,
// left-out markers, the counts and the CSV table.
#include "tools/PicMatch.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "reports/tests/ReportTestSupport.h"
#include "tools/MatchMessages.h"
#include "tools/MrkEventFile.h"
#include "tools/tests/TrackFixture.h"

namespace fs = std::filesystem;
using reporttest::ReadAll;
using reporttest::TempFolder;
using tooltest::RecordTrack;

namespace {

// Epochs and markers share one week, so their seconds can be compared directly.
constexpr int kWeek = 2024;

class PicMatchFixture : public ::testing::Test {
protected:
    // Epochs every second from 100 to 110 s; markers at 101.. 100 + markers s.
    void Build(int markers, double firstMarker = 101.0) {
        // Latitude and height both grow with the second, so a test can work out the position at
        // any marker: second 101 lies at latitude -36.39899 and height 201.
        for (int s = 100; s <= 110; ++s) track.AddEpoch(kWeek, s, -36.4 + s * 1e-5, 174.6, 100.0 + s);
        for (int m = 0; m < markers; ++m) {
            const double t = firstMarker + m;
            track.roverMarkers.AddCollectPoint(platform::Format("M%d", m + 1), kWeek, t, kWeek, t, 0.0);
        }
        // The match object was constructed on a still empty track, so this has to come after the
        // epochs and markers are added.
        match.Initialise();
        // WriteReport needs this folder to exist; without it no table is written.
        fs::create_directories(project / "Report" / "Dynamic Baseline");
    }
    void Photos(std::initializer_list<const char*> names) {
        for (const char* name : names) reporttest::WriteAll(photos / name, "x");
    }
    std::vector<std::string> Pictures() const {
        std::vector<std::string> out;
        for (const PicMatchRow& r : match.Rows()) out.push_back(r.picture);
        return out;
    }

    TempFolder tmp;
    // The comma expression creates the folder first and then yields its path. Members are
    // initialised in order of declaration, so tmp has to stay above this line, just as track has
    // to stay above match.
    fs::path photos = (fs::create_directories(tmp.Path() / "photos"), tmp.Path() / "photos");
    fs::path project = tmp.Path() / "project";
    RecordTrack track;
    CPicMatch match{track};
};

using S = std::vector<std::string>;

TEST_F(PicMatchFixture, PhotosGoToUsedMarkersInAscendingNumber) {
    Build(3);
    EXPECT_EQ(match.MarkerCountText(), "3/3");
    EXPECT_EQ(match.PhotoCountText(), "0");
    EXPECT_EQ(Pictures(), (S{"--", "--", "--"}));
    Photos({"IMG_0003.JPG", "IMG_0001.JPG", "IMG_0002.JPG"});
    ASSERT_EQ(match.SelectFolder(photos.string()), 0);
    EXPECT_EQ(Pictures(), (S{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(match.PhotoCountText(), "3");

    // The photos after the gap move up: the second photo goes to the third marker and the third
    // photo is left without one. Using the marker again restores the first pairing, so a toggle
    // loses no photo.
    match.ToggleRow(1);  // leave out the second marker
    EXPECT_EQ(Pictures(), (S{"IMG_0001.JPG", "--", "IMG_0002.JPG"}));
    EXPECT_EQ(match.Rows()[1].used, "×");
    EXPECT_EQ(match.MarkerCountText(), "2/3");
    match.ToggleRow(7);  // outside the rows
    match.ToggleRow(1);
    EXPECT_EQ(Pictures(), (S{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(match.Rows()[1].used, "√");
}

// Markers lie at 99 s and 100 s while the track starts at 100 s. Only the second gets a row, and
// it keeps its name M2 instead of being renumbered.
TEST_F(PicMatchFixture, RowsShowTheAntennaPositionOfEachMarker) {
    Build(2, 99.0);  // the first marker lies before the trajectory
    ASSERT_EQ(match.Rows().size(), 1u);
    const PicMatchRow& row = match.Rows()[0];
    EXPECT_EQ(row.marker, "M2");
    EXPECT_EQ(row.solution, "Fix");
    EXPECT_EQ(row.time, "00:01:40.000");  // second 100 of the week, GPS time
    EXPECT_NEAR(std::stod(row.lat), -36.4 + 100 * 1e-5, 1e-10);
    EXPECT_NEAR(std::stod(row.lon), 174.6, 1e-10);
    EXPECT_NEAR(std::stod(row.height), 200.0, 1e-4);
}

TEST_F(PicMatchFixture, AFolderWithoutPhotosKeepsThePreviousState) {
    Build(2);
    std::string csv;
    // Without a chosen folder there is nothing to pair, so the report is refused with a message.
    EXPECT_EQ(match.WriteReport(project.string(), csv), kMsgChoosePhotosFirst);
    Photos({"IMG_0001.JPG"});
    ASSERT_EQ(match.SelectFolder(photos.string()), 0);
    const fs::path empty = tmp.Path() / "empty";
    fs::create_directories(empty);
    reporttest::WriteAll(empty / "notes.txt", "x");
    // A refused folder changes neither the folder, the pairing nor the count, and a report can
    // still be written from the earlier photos.
    EXPECT_EQ(match.SelectFolder(empty.string()), kMsgInvalidPhotoFolder);
    EXPECT_EQ(match.Folder(), photos.string());
    EXPECT_EQ(Pictures(), (S{"IMG_0001.JPG", "--"}));
    EXPECT_EQ(match.PhotoCountText(), "1");
    EXPECT_EQ(match.WriteReport(project.string(), csv), 0);
    EXPECT_FALSE(csv.empty());
}

TEST_F(PicMatchFixture, CsvStopsAtTheLastPhoto) {
    Build(5);
    track.name = "..";  // never the parent folder
    Photos({"DSC00010.jpg", "DSC00011.jpg", "a,b_12.jpg"});
    ASSERT_EQ(match.SelectFolder(photos.string()), 0);
    EXPECT_EQ(Pictures(), (S{"DSC00010.jpg", "DSC00011.jpg", "a,b_12.jpg", "--", "--"}));
    std::string csv;
    ASSERT_EQ(match.WriteReport(project.string(), csv), 0);
    // The underscore put before the track name makes ".." part of an ordinary file name, so the
    // table stays inside the report folder.
    EXPECT_EQ(fs::path(csv), project / "Report" / "Dynamic Baseline" / "_.. Pic.csv");
    std::istringstream lines(reporttest::ReadAll(csv));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // Five markers but three photos: rows without a photo are not written.
    ASSERT_EQ(got.size(), 3u);
    // std::getline removes only the line feed, so the remaining carriage return shows that lines
    // end in CR LF.
    EXPECT_EQ(got[0], platform::Format("DSC00010.jpg, %.10f, %.10f, %.4f\r", -36.4 + 101 * 1e-5, 174.6, 201.0));
    // A name with a comma is put in quotes, otherwise it would split into two columns.
    EXPECT_EQ(got[2].substr(0, 13), "\"a,b_12.jpg\",");
}

TEST_F(PicMatchFixture, NumbersKeepTheirDecimalPointInADecimalCommaLocale) {
    Build(1);
    Photos({"IMG_0001.JPG"});
    ASSERT_EQ(match.SelectFolder(photos.string()), 0);
    // Copied into a string, because the next setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no de_DE.utf8 locale";
    std::string csv;
    // The rows hold finished text, so they have to be built again under the new locale for the
    // test to mean anything.
    match.Initialise();
    match.SelectFolder(photos.string());
    match.WriteReport(project.string(), csv);
    CItemMRK e;
    const bool parsed = ParseMrkLine("1\t100.5\t[7]\t13.5,N\t0,E\t0,V\t22.5,Lat\t0,Lon\t0,Ellh\t0,0,0\t1,Q", e);
    // Restored before the checks, since a failing ASSERT leaves the test at once and later tests
    // would run in the wrong locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(match.Rows()[0].height, "201.0000");
    EXPECT_EQ(ReadAll(csv).substr(0, 28), "IMG_0001.JPG, -36.3989900000");
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(e.second, 100.5);
    EXPECT_FLOAT_EQ(e.northMm, 13.5f);
}

TEST_F(PicMatchFixture, AnUncreatableCsvWritesNothingAndSaysNothing) {
    Build(1);
    Photos({"IMG_0001.JPG"});
    ASSERT_EQ(match.SelectFolder(photos.string()), 0);
    std::string csv = "stale";
    // The return value is 0 even though no file exists, so a caller can only tell from the path,
    // which is emptied even if it held an earlier one.
    EXPECT_EQ(match.WriteReport((tmp.Path() / "no_project").string(), csv), 0);
    EXPECT_TRUE(csv.empty());
}

}  // namespace
