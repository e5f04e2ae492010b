// The adjustment settings sheet's values against a real project (the
// GEONET pair): filled from the document, the covariance scale's range,
// what OK writes (datum and library record included) and that the
// project is marked modified.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Angle.h"
#include "document/DatumLib.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/testing/ScratchFolder.h"
#include "ui/processing/AdjustSettingsForm.h"

namespace {

// Each test gets a project filled from the pair, whose datum is also stored in a scratch library
// under the same name. OK writes to both places, so both must agree before it runs.
class AdjustSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
        m_folders.user = vtest::TestScratchFolder("adjust-settings");
        m_folders.defaults = m_folders.user / "none";
        m_datums = std::make_unique<CDatumLib>(m_folders);
        ASSERT_TRUE(doctest::FillWithPair(m_doc));
        // GetDatum's result is edited as a local copy and has to be set back. ApplyDatum follows
        // SetDatum so that it works with the new central meridian.
        TORVIN_DATUM datum = m_doc.GetGeodetic()->GetDatum();
        datum.name = "Test UTM";
        datum.centralMeridianText = "117:00:00.00000E";
        m_doc.GetGeodetic()->SetDatum(datum);
        m_doc.GetGeodetic()->ApplyDatum();
        // The record carries the project datum's name, "Test UTM", by which the OK test looks it
        // up again.
        m_datums->AddAndSave(datum);
        m_doc.SetLibraries(nullptr, m_datums.get(), nullptr);
        // The setup changes the project itself; with the flag cleared last, a set flag in a test
        // can only come from Store.
        m_doc.SetModifiedFlag(false);
        // This switch is static in CVestrelDoc and outlives the fixture, so TearDown puts the old
        // value back for later tests.
        m_previousClear = CVestrelDoc::GetClearPreviousResults();
    }
    void TearDown() override { CVestrelDoc::SetClearPreviousResults(m_previousClear); }

    LibraryFolders m_folders;
    // Declared before m_doc and so destroyed after it: the document holds a plain pointer to this
    // library.
    std::unique_ptr<CDatumLib> m_datums;
    CVestrelDoc m_doc;
    bool m_previousClear = true;
};

TEST_F(AdjustSettingsFormTest, FilledFromTheProject) {
    AdjustSettingsForm form;
    form.Load(m_doc);
    EXPECT_EQ(form.run3D + form.run2D + form.runHeightFit, 3);
    EXPECT_EQ(form.confidenceLevel, 1);
    EXPECT_EQ(form.covarianceScale, 1.0);
    EXPECT_EQ(form.fixedPoint, 0);
    EXPECT_EQ(form.heightModel, 2);
    EXPECT_EQ(form.model2D, 0);
    // One unfixed entry plus the pair's two stations, so index n above 0 means station n - 1.
    ASSERT_EQ(form.fixedPointItems.size(), 3u);
    EXPECT_EQ(form.fixedPointItems[0], "未固定");
    EXPECT_EQ(form.fixedPointItems[1], m_doc.GetStation(0)->GetName());
    // The form holds the meridian in radians: 117 degrees is about 2.04204.
    EXPECT_NEAR(form.centralMeridian, 117.0 * kPi / 180.0, 1e-12);
    EXPECT_EQ(AdjustSettingsForm::ConfidenceTexts().at(2), "3 Sigma(99.7%)");

    CVestrelDoc empty;
    empty.CreateEmptyContents();
    AdjustSettingsForm none;
    none.Load(empty);
    EXPECT_EQ(none.fixedPointItems, std::vector<std::string>{"未固定"}) << "no stations: only the unfixed entry";
}

TEST_F(AdjustSettingsFormTest, CovarianceScaleRange) {
    struct Case {
        double value;
        bool taken;
    } cases[] = {{-1, false}, {2e8, false}, {0, true}, {1e8, true}, {2.5, true}};
    // Both ends belong to the range: 0 and 1e8 pass, while -1 and 2e8 get the message. Validate
    // answers with empty text when the value is accepted.
    for (const Case& c : cases) {
        AdjustSettingsForm form;
        form.covarianceScale = c.value;
        EXPECT_EQ(form.Validate(), c.taken ? "" : "Please enter a number between 0 and 1e+08.") << c.value;
    }
}

TEST_F(AdjustSettingsFormTest, OkWritesEveryValueAndMarksTheProject) {
    AdjustSettingsForm form;
    form.Load(m_doc);
    // Only the 2D run is switched off, so the checks below can tell its flag from the 3D one,
    // which stays on as loaded.
    form.run2D = 0;
    form.confidenceLevel = 2;
    form.clearPrevious = 0;
    form.fixedPoint = 2;
    form.covarianceScale = 2.5;
    form.noTestOutput = 1;
    form.model2D = 1;
    form.heightModel = 0;
    // 120.5 degrees must come out as 120:30:00, since half a degree is 30 minutes.
    form.centralMeridian = 120.5 * kPi / 180.0;
    form.Store(m_doc);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(m_doc.IsConstrained3DOn());
    EXPECT_FALSE(m_doc.IsConstrained2DOn());
    EXPECT_EQ(m_doc.GetConfidenceLevel(), 2);
    EXPECT_FALSE(CVestrelDoc::GetClearPreviousResults());
    EXPECT_EQ(m_doc.GetFreeFixedPoint(), 2);
    EXPECT_EQ(m_doc.GetCovarianceScale(), 2.5);
    EXPECT_TRUE(m_doc.IsTestOutputSuppressed());
    EXPECT_EQ(m_doc.GetGeodetic()->model2D, 1);
    EXPECT_EQ(m_doc.GetGeodetic()->heightModel, 0);
    EXPECT_STREQ(m_doc.GetGeodetic()->GetDatum().centralMeridianText.c_str(), "120:30:00.00000E");
    // The library record of the project datum's name follows, in its file too.
    CDatumLib reread(m_folders);
    // Only the name is filled in, as the key; the second library object shows what was saved
    // rather than what m_datums holds in memory.
    TORVIN_DATUM query;
    query.name = "Test UTM";
    TORVIN_DATUM stored;
    ASSERT_TRUE(reread.GetDatum(query, stored));
    EXPECT_STREQ(stored.centralMeridianText.c_str(), "120:30:00.00000E");
}

TEST_F(AdjustSettingsFormTest, OkWithoutChangesStillRewritesAndMarks) {
    AdjustSettingsForm form;
    form.Load(m_doc);
    form.clearPrevious = 1;
    // The meridian goes from text to radians and back here, and must return as the same text
    // without rounding drift.
    form.Store(m_doc);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_STREQ(m_doc.GetGeodetic()->GetDatum().centralMeridianText.c_str(), "117:00:00.00000E");
    EXPECT_EQ(m_doc.GetCovarianceScale(), 1.0);
}

}  // namespace
