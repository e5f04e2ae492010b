// The vector's two property pages over the solved GEONET pair: what they
// show of the vector, the variance factor's range check, what OK writes
// back through the vector's sheet and that Cancel writes nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "document/tests/DocumentTestSupport.h"
#include "model/Vector.h"
#include "model/VectorSheetHandler.h"
#include "platform/Text.h"
#include "processing/BlProcessConfig.h"
#include "ui/processing/ProcessSettingsForm.h"
#include "ui/processing/VectorPagesForm.h"

namespace {

using namespace vecpage;

// Runs the whole static processing before each test, so the pages are filled from a real solution
// and not from made-up rows.
class VectorPagesForm : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        // Has to be set before OnProcessStatic, so that the run works with 30 s.
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
        doc.OnProcessStatic();
        ASSERT_EQ(doc.GetVectorCount(), 1);
        // The cast yields null if the document's entry isn't a CVector; the assertion then ends
        // the setup before the pointer is used.
        vector = dynamic_cast<CVector*>(doc.GetVector(0));
        ASSERT_NE(vector, nullptr);
        // Fills the general page and adds one results row per solution.
        vector->FillPropertyPages(general, results);
        ASSERT_FALSE(results.empty()) << "the pair did not solve";
    }
    // The handler is set through a free function and not kept in the fixture, so a lambda left
    // installed would answer the sheet in a later test.
    void TearDown() override { SetVectorSheetHandler(nullptr); }

    CVestrelDoc doc;
    // Points to the document's own vector, so it is valid only as long as doc keeps it.
    CVector* vector = nullptr;
    VectorGeneralPage general;
    std::vector<VectorResultPage> results;
};

TEST_F(VectorPagesForm, GeneralPageShowsTheVectorsEndsAndSolutions) {
    BlPropertyPage1Form form;
    form.Load(general);
    EXPECT_EQ(form.title, "静态基线: " + vector->GetMarkerPair());
    EXPECT_EQ(form.startFile, vector->GetStartFilePath());
    EXPECT_EQ(form.endFile, vector->GetEndFilePath());
    // The extension of a RINEX observation file from 2005: a two-digit year and the letter o.
    EXPECT_NE(form.startFile.find(".05o"), std::string::npos) << form.startFile;
    EXPECT_EQ(form.startStation, vector->GetStartMarkerName());
    EXPECT_EQ(form.endStation, vector->GetEndMarkerName());
    // Automatic first, then one entry per solution row, named as the lists name them.
    ASSERT_EQ(form.codes.size(), results.size() + 1);
    ASSERT_EQ(form.names.size(), form.codes.size());
    EXPECT_EQ(form.codes[0], 0);
    EXPECT_EQ(form.names[0], "自动");
    // Entry 0 is the automatic choice, so results row i is found at i + 1 in both lists.
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(form.codes[i + 1], results[i].type);
        EXPECT_EQ(form.names[i + 1], VectorSolutionTypeName(results[i].type));
    }
    // A solved vector that nobody chose for: automatic selected.
    EXPECT_EQ(form.selection, 0);
    EXPECT_EQ(form.takePart, 1);
    EXPECT_DOUBLE_EQ(form.varianceFactor, vector->GetVarianceFactor());
}

TEST_F(VectorPagesForm, VarianceFactorOutsideItsRangeIsRefusedAndKeepsTheOldValue) {
    struct Case {
        const char* text;
        const char* message;  // empty: taken
        double kept;
    } cases[] = {
        {"0.1", "", 0.1},
        {"100", "", 100},
        {" 2.5 ", "", 2.5},
        {"0.09", "Please enter a number between 0.1 and 100.", 1.0},
        {"100.5", "Please enter a number between 0.1 and 100.", 1.0},
        {"-1", "Please enter a number between 0.1 and 100.", 1.0},
        {"abc", kNotANumber, 1.0},
        {"", kNotANumber, 1.0},
        {"1e400", kNotANumber, 1.0},
    };
    for (const Case& c : cases) {
        BlPropertyPage1Form form;
        form.Load(general);
        // A known starting value: a refused text must leave exactly 1.0 behind.
        form.varianceFactor = 1.0;
        // Three outcomes are told apart: taken, out of range and not a number. "1e400" is beyond
        // what a double can hold, about 1.8e308, so it counts as not a number and never reaches
        // the range check. Blanks around a number are accepted.
        EXPECT_EQ(form.TakeFactorText(c.text), c.message) << c.text;
        EXPECT_DOUBLE_EQ(form.varianceFactor, c.kept) << c.text;
    }
}

TEST_F(VectorPagesForm, OkWritesTheChoiceIntoTheVectorAndCancelWritesNothing) {
    // Kept for the return to automatic at the end, where the last row's type must be the one in
    // effect.
    const int lastType = results.back().type;
    const double factorBefore = vector->GetVarianceFactor();
    const int typeBefore = vector->GetChosenSolutionType();

    // Cancel: the page was changed, the sheet answers "cancelled".
    SetVectorSheetHandler([](VectorGeneralPage& page, const std::vector<VectorResultPage>&, const CVector&) {
        BlPropertyPage1Form form;
        form.Load(page);
        form.selection = 1;
        form.takePart = 0;
        EXPECT_EQ(form.TakeFactorText("7"), "");
        // The changes are written into the page even though the answer is false. Nothing but the
        // return value then keeps them out of the vector.
        form.Store(page);
        return false;
    });
    // EditProperties returns 0 after Cancel and 2 after OK.
    EXPECT_EQ(vector->EditProperties(&doc), 0);
    EXPECT_EQ(vector->IsShown(), 1);
    EXPECT_EQ(vector->GetChosenSolutionType(), typeBefore);
    EXPECT_DOUBLE_EQ(vector->GetVarianceFactor(), factorBefore);

    // OK: the first row's solution, left out of the adjustment, factor 7.
    SetVectorSheetHandler([](VectorGeneralPage& page, const std::vector<VectorResultPage>&, const CVector&) {
        BlPropertyPage1Form form;
        form.Load(page);
        // Selection 1 is the first results row, since 0 stands for automatic.
        form.selection = 1;
        form.takePart = 0;
        EXPECT_EQ(form.TakeFactorText("7"), "");
        form.Store(page);
        return true;
    });
    EXPECT_EQ(vector->EditProperties(&doc), 2);
    EXPECT_EQ(vector->IsShown(), 0);
    // The flag holds the user's choice, with 0 for automatic; the type is the solution in effect.
    // After an explicit choice both are the same, and after a return to automatic they differ.
    EXPECT_EQ(vector->GetChosenSolutionFlag(), results.front().type);
    EXPECT_EQ(vector->GetChosenSolutionType(), results.front().type);
    EXPECT_DOUBLE_EQ(vector->GetVarianceFactor(), 7.0);

    // Back to automatic: the last row's type is the one in effect; reopened,
    // the page shows automatic selected.
    SetVectorSheetHandler([](VectorGeneralPage& page, const std::vector<VectorResultPage>&, const CVector&) {
        BlPropertyPage1Form form;
        form.Load(page);
        // The page is filled anew from the vector, so it opens with what the previous OK wrote.
        EXPECT_EQ(form.selection, 1);
        EXPECT_EQ(form.takePart, 0);
        form.selection = 0;
        form.takePart = 1;
        form.Store(page);
        return true;
    });
    vector->EditProperties(&doc);
    EXPECT_EQ(vector->GetChosenSolutionFlag(), 0);
    EXPECT_EQ(vector->GetChosenSolutionType(), lastType);
    EXPECT_EQ(vector->IsShown(), 1);
}

TEST_F(VectorPagesForm, ResultPageShowsTheRowsTextsAndSwitchesItsCurves) {
    for (const VectorResultPage& row : results) {
        BlResultPageForm form;
        form.Load(row);
        EXPECT_EQ(form.tabTitle, VectorSolutionTypeName(row.type));
        EXPECT_TRUE(form.hasSolution);
        // Pairs each control id with the row's text it must show. The type name isn't a text of
        // the row, so it is compared with the tab title checked above.
        const std::pair<int, std::string> expected[] = {
            {kDx, row.dX},       {kDy, row.dY},  {kDz, row.dZ}, {kRms, row.rms},
            {kSlant, row.length}, {kHorizontal, row.horizontalDistance},
            {kHeightDifference, row.heightDifference}, {kAzimuth, row.azimuth},
            {kElevation, row.elevation}, {kTypeName, form.tabTitle}, {kRatio, row.ratio}};
        for (const auto& [id, text] : expected) EXPECT_EQ(form.TextOf(id), text) << id;
        // An id the page doesn't know gives empty text.
        EXPECT_EQ(form.TextOf(4242), "");
    }
    // The slant distance is the length of (dX, dY, dZ) of the solved row.
    const VectorResultPage& last = results.back();
    const double dx = std::stod(last.dX), dy = std::stod(last.dY), dz = std::stod(last.dZ);
    // The lengths are recomputed from printed numbers, so the tolerance leaves room for their
    // rounding.
    EXPECT_NEAR(std::stod(last.length), std::sqrt(dx * dx + dy * dy + dz * dz), 2e-4);

    BlResultPageForm form;
    form.Load(results.front());
    const int ids[] = {kEast, kNorth, kHeight, kCurveRms};
    for (int id : ids) EXPECT_TRUE(form.IsOn(id)) << "all curves on by default";
    // Each curve is switched off alone and then on again, so every pass starts with all four on
    // and a flip that touches another curve shows up.
    for (int id : ids) {
        EXPECT_TRUE(form.Flip(id));
        for (int other : ids) EXPECT_EQ(form.IsOn(other), other != id) << id << " flipped " << other;
        EXPECT_TRUE(form.Flip(id));
    }
    // Flip answers false for an id that isn't one of the curves.
    EXPECT_FALSE(form.Flip(1104));

    // A default row has no solution. Loading it into the form just used shows that Load clears the
    // flag left by the solved row.
    VectorResultPage unsolved;
    form.Load(unsolved);
    EXPECT_FALSE(form.hasSolution);
}

}  // namespace
