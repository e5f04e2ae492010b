// The observation file's property sheet without its windows: the general
// page over a real RINEX file of the shared data, the checks of what the
// user typed, and that only OK writes the station name and the position.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "core/EnumTexts.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileSheet.h"
#include "platform/testing/TestData.h"

namespace {

// Checks the property sheet of an observation file through its data alone, with a handler function
// in place of the window. A page is filled from the file, judged by its own Check, and written
// back only when the handler answers true and the values pass. The handler is installed globally,
// so the fixture removes it after each test.
constexpr const char* kFile = "static/geonet_0759_3040_2005/07590920.05o";

class ObsFileSheet : public ::testing::Test {
protected:
    void SetUp() override {
        path = vtest::TestDataFile(kFile);
        // A skip in SetUp also skips the test body, so a machine without the shared data reports
        // no failure.
        if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_GE(file.OpenFile(path.string(), 2, false), 0);
        file.ScanEpochs();
    }
    // The handlers capture local variables of their test by reference; one left installed would
    // reach into variables that no longer exist.
    void TearDown() override { SetObsFileSheetHandler(nullptr); }

    std::filesystem::path path;
    CObsFile file;
};

TEST_F(ObsFileSheet, GeneralPageShowsTheFile) {
    const ObsSetPage page = ObsSetPage::Of(file);
    EXPECT_EQ(page.fileName, "07590920.05o");
    EXPECT_EQ(page.observationDate, file.GetStartTimeText());
    EXPECT_FALSE(page.observationDate.empty());
    // The text means static.
    EXPECT_EQ(page.fileType, "静态");
    EXPECT_EQ(page.description, GetObsFileTypeName(file.GetFileType()));
    EXPECT_FALSE(page.description.empty());
    // The header's marker name and receiver (the reader keeps the receiver's
    // type as its identifier), read here from the file's own text.
    std::ifstream in(path);
    std::string line, marker, receiver;
    double version = 0;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
        // The version stands in the first nine columns of its header line.
        if (line.find("RINEX VERSION / TYPE") != std::string::npos) version = std::stod(line.substr(0, 9));
        // A header line keeps its value in columns 0 to 59 and its label after them. Searching
        // back from 59 drops the padding: for 0759 followed by blanks the last character is at 3,
        // so four are kept.
        if (line.find("MARKER NAME") != std::string::npos) marker = line.substr(0, line.find_last_not_of(' ', 59) + 1);
        // The receiver type fills columns 20 to 39; the length is the trimmed end less the 20
        // columns before it.
        if (line.find("REC # / TYPE / VERS") != std::string::npos)
            receiver = line.substr(20, line.find_last_not_of(' ', 39) + 1 - 20);
    }
    EXPECT_EQ(page.stationName, marker);
    EXPECT_EQ(page.instrument, receiver);
    EXPECT_EQ(page.instrument, file.GetReceiverId());
    char expected[16];
    // Two decimals are always shown, so a version of 2.1 appears as 2.10.
    std::snprintf(expected, sizeof expected, "%.2f", version);
    EXPECT_EQ(page.dataVersion, expected);
    EXPECT_EQ(page.antennaHeight, "");
    const BLH p = file.GetPosition();
    EXPECT_EQ(page.latitude, p.B);
    EXPECT_EQ(page.longitude, p.L);
    EXPECT_EQ(page.height, p.H);
    EXPECT_EQ(page.Check(), "");
}

// Angles are in radians: 1.58 is just over a quarter turn of 1.5708 and 3.15 just over a half turn
// of 3.1416. An empty message means the page is accepted.
TEST_F(ObsFileSheet, TypedValuesThatCannotBeStoredAreRefused) {
    // Not a number compares false with every limit, so a check that only looked for values outside
    // the range would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::string name;
        double latitude, longitude, height;
        const char* message;
    } cases[] = {
        {"as shown", "0759", 0.6, 2.4, 30.0, ""},
        {"south-west, below the ellipsoid", "A B", -0.6, -2.4, -50.0, ""},
        {"empty name", "", 0.6, 2.4, 30.0, kEmptyStationName},
        {"blank name", "  \t", 0.6, 2.4, 30.0, kEmptyStationName},
        {"latitude beyond the pole", "0759", 1.58, 2.4, 30.0, kBadPosition},
        {"longitude beyond 180", "0759", 0.6, 3.15, 30.0, kBadPosition},
        {"height in space", "0759", 0.6, 2.4, 2e5, kBadPosition},
        {"not a number", "0759", nan, 2.4, 30.0, kBadPosition},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh page, so nothing from the case before carries over.
        ObsSetPage page = ObsSetPage::Of(file);
        page.stationName = c.name;
        page.latitude = c.latitude;
        page.longitude = c.longitude;
        page.height = c.height;
        EXPECT_EQ(page.Check(), c.message) << c.what;
    }
}

TEST_F(ObsFileSheet, OnlyOkWritesTheStationNameAndPosition) {
    // Taken before any edit, as the reference for all later comparisons.
    const ObsSetPage before = ObsSetPage::Of(file);
    const double antenna = file.GetAntennaHeight();
    // Every handler below makes the same edits, so the outcomes differ only by its answer and by
    // the values it spoils.
    const auto edit = [](ObsFileSheetRequest& request) {
        request.general.stationName = "NEW1";
        request.general.latitude = 0.61;
        request.general.longitude = 2.41;
        request.general.height = 123.45678;
        // Fields the page does not take back.
        request.general.fileName = "other.05o";
        request.general.instrument = "99";
    };
    // Compares exactly, since a file that was not written must hold the very same numbers.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(file.GetMarkerName(), before.stationName) << what;
        EXPECT_EQ(file.GetPosition().B, before.latitude) << what;
        EXPECT_EQ(file.GetPosition().L, before.longitude) << what;
        EXPECT_EQ(file.GetPosition().H, before.height) << what;
    };

    // No sheet installed: cancelled.
    EXPECT_EQ(file.EditProperties(nullptr), 0);
    unchanged("no sheet");

    // Cancel after editing.
    SetObsFileSheetHandler([&](ObsFileSheetRequest& request) {
        edit(request);
        return false;
    });
    EXPECT_EQ(file.EditProperties(nullptr), 0);
    unchanged("cancel");

    // OK with values the page would have refused: nothing is written.
    SetObsFileSheetHandler([&](ObsFileSheetRequest& request) {
        edit(request);
        // The handler answers true, yet the values are checked again before writing, and the good
        // position is held back along with the empty name.
        request.general.stationName = "";
        return true;
    });
    EXPECT_EQ(file.EditProperties(nullptr), 0);
    unchanged("refused values");

    // OK: the sheet opens on the page asked for, with this file.
    int firstPage = -1;
    CObsFile* given = nullptr;
    SetObsFileSheetHandler([&](ObsFileSheetRequest& request) {
        firstPage = request.firstPage;
        given = request.file;
        edit(request);
        return true;
    });
    EXPECT_EQ(RunObsFileSheet(nullptr, file, 1), 1);
    EXPECT_EQ(firstPage, 1);
    EXPECT_EQ(given, &file);
    EXPECT_EQ(file.GetMarkerName(), "NEW1");
    EXPECT_EQ(file.GetPosition().B, 0.61);
    EXPECT_EQ(file.GetPosition().L, 2.41);
    EXPECT_EQ(file.GetPosition().H, 123.45678);
    // The edited file name and instrument are ignored: only the station name and the position go
    // back into the file.
    EXPECT_EQ(file.GetFileName(), before.fileName);
    EXPECT_EQ(file.GetReceiverId(), before.instrument);
    EXPECT_EQ(file.GetAntennaHeight(), antenna);
    // The last handler is still installed, so this call is confirmed too and overwrites firstPage,
    // which was 1.
    EXPECT_EQ(file.EditProperties(nullptr), 1);
    EXPECT_EQ(firstPage, 0) << "the file's own properties open on the general page";
}

}  // namespace
