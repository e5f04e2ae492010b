// The document's contents, lookups and project log.
#include "document/VestrelDoc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "model/KinematicContext.h"
#include "model/VestrelConfig.h"
#include "processing/Geodetic.h"

namespace {

using DocumentTest = LibraryFolderTest;

// Kinematic baselines and epoch solutions that hold only the document
// pointer read the route display, the kinematic threshold and the geoid
// grid of the document through the installed lookup.
TEST_F(DocumentTest, EpochSolutionsFindTheDocumentsKinematicSettings) {
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    doc.GetRouteViewSettings().colourFix = 0x123456;
    doc.GetRouteViewSettings().showPoint = 0;
    // The lookup gets nothing but the document's pointer. The assertion is fatal because the
    // following lines dereference its result.
    const KinematicContext* context = KinematicContextOf(&doc);
    ASSERT_EQ(context, &doc);
    EXPECT_EQ(context->GetRouteDisplay()->fixColour, 0x123456u);
    EXPECT_EQ(context->GetRouteDisplay()->showPoints, 0);
    // Compared with the settings' own value rather than a number, so a changed default does not
    // break the test.
    EXPECT_EQ(context->GetKinematicThreshold(), doc.GetBlProcessConfig()->GetKinematicThreshold());

    EXPECT_EQ(context->GetGeoidFilePath(), "") << "a datum without a geoid model";
    // This is a local copy, so the grid name takes effect only through SetDatum below.
    TORVIN_DATUM datum = doc.GetGeodetic()->GetDatum();
    datum.geoidModel = "egm2008.grd";
    doc.GetGeodetic()->SetDatum(datum);
    const std::string path = context->GetGeoidFilePath();
    // The datum holds the bare file name and the lookup puts the folder before it. Only the tail
    // is checked, since the leading part depends on where the program's folders are.
    EXPECT_NE(path.find("/geoid/egm2008.grd"), std::string::npos) << path;
}

TEST_F(DocumentTest, EmptyContentsAfterDeleteKeepTheProcessingSettings) {
    CVestrelDoc doc;
    EXPECT_EQ(doc.GetConfig(), nullptr);
    EXPECT_EQ(doc.GetObsFileCount(), 0);  // a missing set counts as empty
    EXPECT_EQ(doc.GetObsFile(0), nullptr);
    // The settings exist before any contents do. The pointer is kept to show further down that the
    // same object, not an equal copy, outlives DeleteContents.
    CBlProcessConfig* settings = doc.GetBlProcessConfig();
    ASSERT_NE(settings, nullptr);
    doc.CreateEmptyContents();
    ASSERT_NE(doc.GetGeodetic(), nullptr);
    // Set first so that the cleared flag after DeleteContents proves something.
    doc.SetModifiedFlag();
    doc.DeleteContents();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetGeodetic(), nullptr);
    doc.CreateEmptyContents();
    EXPECT_EQ(doc.GetBlProcessConfig(), settings);
    EXPECT_EQ(doc.GetStationCount(), 0);
    EXPECT_NE(doc.GetBaselineSet(), nullptr);
}

TEST_F(DocumentTest, LookupsCompareNamesAsTheirRulesSay) {
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not found";
    const std::string marker = doc.GetObsFile(0)->GetMarkerName();
    ASSERT_FALSE(marker.empty());
    std::string lower = marker;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string upper = marker;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The spelling that differs from the marker in case. A marker of digits only, such as 0759,
    // equals both its forms, so the case checks below are skipped for it.
    const std::string other = lower == marker ? upper : lower;

    // Stations: exact lookups, case-blind existence.
    EXPECT_GE(doc.FindStationIndex(marker), 0);
    EXPECT_NE(doc.FindStationByName(marker), nullptr);
    if (other != marker) {
        EXPECT_EQ(doc.FindStationIndex(other), -1);
        EXPECT_EQ(doc.FindStationByName(other), nullptr);
        EXPECT_TRUE(doc.StationNameExists(other));
    }
    EXPECT_FALSE(doc.StationNameExists(marker + "_1"));

    // Observation files: by name and extension, folder and case ignored;
    // existence by name alone.
    EXPECT_EQ(doc.FindObsFileByName(""), nullptr);
    // Folder and extension case both differ from the imported file's, yet the lookup must still
    // find it.
    CObsFile* found = doc.FindObsFileByName("D:\\x\\07590920.05O");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetFileTitle(), "07590920");
    // Same title, other extension: 05o against 06o is a miss here, while the existence check below
    // accepts even 17N because it compares the title 07590920 alone.
    EXPECT_EQ(doc.FindObsFileByName("/elsewhere/07590920.06o"), nullptr);
    EXPECT_TRUE(doc.ObsFileNameExists("E:\\y\\07590920.17N"));
    EXPECT_FALSE(doc.ObsFileNameExists("07590921.05o"));
}

TEST_F(DocumentTest, AddingAnyObjectEmptiesTheUndoList) {
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not found";
    ASSERT_EQ(doc.GetVectorCount(), 1);
    CMyObject* vector = doc.GetVector(0);
    doc.RemoveVector(vector);
    EXPECT_EQ(doc.GetVectorCount(), 0);
    ASSERT_EQ(doc.GetRemovedList().size(), 1u);
    // Removal keeps the object itself: the undo entry holds the same pointer that the document
    // listed.
    EXPECT_EQ(doc.GetRemovedList()[0].object, vector);
    EXPECT_EQ(doc.GetRemovedList()[0].group, 0);
    // A station rather than another vector, to show that the kind of object added does not matter.
    // It joins the pair's two stations, hence the count of 3.
    doc.AddObject(new CStation);
    EXPECT_TRUE(doc.GetRemovedList().empty());
    EXPECT_EQ(doc.GetStationCount(), 3);
}

TEST_F(DocumentTest, LeapSecondsOfAnUnknownTemplateAre18) {
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    doc.GetConfig()->SetTemplateName("no such template");
    CProjectTemplate store(m_folders);
    EXPECT_EQ(doc.GetProjectLeapSeconds(store), 18);
}

TEST_F(DocumentTest, ProjectLogOpensOnceAndRetriesAfterAFailedOpen) {
    CVestrelDoc doc;
    const auto missing = m_root / "no-folder" / "p.log";
    // The folder does not exist, so the open fails. The line is dropped, not held back: it is
    // absent from the file read below.
    WriteProjectLog("lost", missing.string(), false);
    EXPECT_FALSE(IsProjectLogOpen());
    const auto log = m_root / "p.log";
    WriteFile(log, "old\n");
    WriteProjectLog("first", log.string(), true);  // truncates
    // The truncate flag is ignored along with the path, otherwise "first" would be gone from the
    // file.
    WriteProjectLog("second", missing.string(), true);  // already open: path ignored
    // Closing comes before reading so that buffered lines are on disk, and it lets the next write
    // open the file anew with its own append flag.
    CloseProjectLog();
    EXPECT_EQ(ReadFile(log), "first\nsecond\n");
    WriteProjectLog("third", log.string(), false);  // appends
    CloseProjectLog();
    EXPECT_EQ(ReadFile(log), "first\nsecond\nthird\n");
}

}  // namespace
