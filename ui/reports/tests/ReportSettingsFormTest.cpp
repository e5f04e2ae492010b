// The report settings dialogs' logic: the adjustment report's section
// mask and the trajectory report's modes, formats, height type and columns.
#include <gtest/gtest.h>

#include "document/VestrelDoc.h"
#include "ui/reports/AdjustReportSetForm.h"
#include "ui/reports/RouteReportSetupForm.h"

namespace {

// Loads a mask, counts the ticked flags and packs them again. 0x7F9F lacks bits 5 and 6 of the 15,
// which leaves 13 ticks; of 0xFFFF8020 only bit 5 lies within bits 0-14, so one tick and 0x20
// remain.
TEST(AdjustReportSetForm, MaskRoundTrips) {
    struct Case {
        uint32_t loaded;
        int ticked;
        uint32_t afterOk;
    } cases[] = {
        {0x7F9F, 13, 0x7F9F},     // a new project: all but the two Tau boxes
        {0, 0, 0},
        {0xFFFF8020, 1, 0x20},     // bits above 14 are dropped
        {0x7FFF, 15, 0x7FFF},
    };
    for (const Case& c : cases) {
        AdjustReportSetForm form;
        form.Load(c.loaded);
        int ticked = 0;
        for (int f : form.flags) ticked += f;
        EXPECT_EQ(ticked, c.ticked) << std::hex << c.loaded;
        EXPECT_EQ(form.Mask(), c.afterOk) << std::hex << c.loaded;
    }
    // Ties a flag's position to its bit: flag 5 alone packs to 1 << 5 = 0x20, and the same index
    // finds its check box id.
    AdjustReportSetForm only;
    only.flags.fill(0);
    only.flags[5] = 1;  // "Tau 表"
    EXPECT_EQ(only.Mask(), 0x20u);
    EXPECT_EQ(kAdjustReportBoxIds[5], 1323);
    EXPECT_EQ(kAdjustReportBoxIds[8], 1331);
}

TEST(AdjustReportSetForm, DocumentStoresTheMaskAndIsMarked) {
    CVestrelDoc doc;
    // Cleared first, so that a mark left by construction cannot satisfy the IsModified check at
    // the end.
    doc.SetModifiedFlag(false);
    AdjustReportSetForm form;
    form.Load(doc.GetAdjustReportOption());
    doc.SetAdjustReportOption(form.Mask());
    EXPECT_EQ(doc.GetAdjustReportOption(), 0x7F9Fu);
    EXPECT_TRUE(doc.IsModified()) << "OK without changes still marks the project";
}

// Each row gives a mode and format, then the controls and format expected after UpdateControls.
// Mode 0 leaves all five formats open, mode 1 closes GGA and falls back to CSV, and mode 2 closes
// all five and turns HTML into CSV.
TEST(RouteReportSetupForm, ControlsFollowModeAndFormat) {
    struct Case {
        int mode, format;
        bool columns, reference, heights;
        std::array<bool, 5> formats;
        int formatAfter;
    } cases[] = {
        {0, kFormatCsv, true, false, false, {true, true, true, true, true}, kFormatCsv},
        {0, kFormatHtml, true, true, false, {true, true, true, true, true}, kFormatHtml},
        {0, kFormatDxf, false, false, false, {true, true, true, true, true}, kFormatDxf},
        {0, kFormatGga, false, false, false, {true, true, true, true, true}, kFormatGga},
        {1, kFormatGga, false, false, true, {true, true, true, true, false}, kFormatCsv},
        {1, kFormatKml, false, false, true, {true, true, true, true, false}, kFormatKml},
        {2, kFormatHtml, false, false, true, {false, false, false, false, false}, kFormatCsv},
    };
    for (const Case& c : cases) {
        RouteReportSetupForm form;
        form.outputMode = c.mode;
        form.outputFormat = c.format;
        // All 27 switches start on, so one cleared by UpdateControls would show as a missing bit
        // in 0x7ffffff.
        form.columns.fill(1);
        const RouteReportControls controls = form.UpdateControls();
        EXPECT_EQ(controls.columns, c.columns) << c.mode << "/" << c.format;
        EXPECT_EQ(controls.referenceBox, c.reference) << c.mode << "/" << c.format;
        EXPECT_EQ(controls.heights, c.heights) << c.mode << "/" << c.format;
        EXPECT_EQ(controls.formats, c.formats) << c.mode << "/" << c.format;
        EXPECT_EQ(form.outputFormat, c.formatAfter) << c.mode << "/" << c.format;
        EXPECT_EQ(form.Mask(), 0x7ffffffu) << "greyed boxes keep their values";
    }
}

TEST(RouteReportSetupForm, LoadAndOkPackTheColumns) {
    TrajectoryOutputSettings defaults;
    RouteReportSetupForm form;
    form.Load(defaults, 0);
    // The default mask has bits 0-22 set, so the first 23 switches are on and the last four are
    // off.
    for (size_t bit = 0; bit < 27; ++bit) EXPECT_EQ(form.columns[bit], bit <= 22 ? 1 : 0) << bit;
    EXPECT_EQ(form.Mask(), kDefaultTrajectoryColumns);
    form.columns.fill(0);
    EXPECT_EQ(form.Mask(), 0u);
    form.columns.fill(1);
    EXPECT_EQ(form.Mask(), 0x7ffffffu);
    TrajectoryOutputSettings high = defaults;
    // All 32 bits are set here, but the top five have no switch to land in, so only 27 ones can
    // come back.
    high.columnMask = 0xffffffffu;
    form.Load(high, 3);
    EXPECT_EQ(form.Settings().columnMask, 0x7ffffffu) << "bits 27-31 are written as 0";
    EXPECT_EQ(form.coordinateKind, 3);
    EXPECT_EQ(RouteReportSetupForm::ModeTexts()[0], "常规 动态");
    EXPECT_EQ(RouteReportSetupForm::ColumnCaptions().size(), 27u);
}

// The captions say which heights are written: "正常高" are the heights
// reduced by the geoid (code 1), "大地高" the ellipsoidal heights as solved
// (code 0, the default).
TEST(RouteReportSetupForm, HeightRadiosMatchTheirCaptions) {
    EXPECT_EQ(RouteReportSetupForm::HeightTypeOfNormalHeight(true), 1);
    EXPECT_EQ(RouteReportSetupForm::HeightTypeOfNormalHeight(false), 0);
    EXPECT_EQ(TrajectoryOutputSettings().heightType, 0);
}

// Takes the document's own settings through the form, changes them and stores them again. The
// coordinate kind is passed beside Settings() because it belongs to the route view settings, where
// the last check reads it as coordinateFormat.
TEST(RouteReportSetupForm, DocumentTakesTheFiveValues) {
    CVestrelDoc doc;
    doc.SetModifiedFlag(false);
    RouteReportSetupForm form;
    form.Load(doc.GetTrajectoryOutputSettings(), doc.GetRouteViewSettings().coordinateFormat);
    form.outputMode = kOutputStopAndGo;
    form.outputFormat = kFormatKml;
    form.heightType = 1;
    form.coordinateKind = 4;
    // Bit 23 joins the default bits 0-22, so the mask grows from 0x7fffff to the 0xffffff checked
    // below.
    form.columns[23] = 1;
    doc.SetTrajectoryReportSettings(form.Settings(), form.coordinateKind);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetOutputMode(), kOutputStopAndGo);
    EXPECT_EQ(doc.GetReportFormat(), kFormatKml);
    EXPECT_EQ(doc.GetReportHeightType(), 1);
    EXPECT_EQ(doc.GetReportColumns(), 0xffffffu);
    EXPECT_EQ(doc.GetRouteViewSettings().coordinateFormat, 4);
}

}  // namespace
