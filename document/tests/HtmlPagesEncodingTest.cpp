// Every HTML page the document's report commands write names UTF-8 as its
// encoding: the static baseline report, the network adjustment report, the
// loop-closure frames and the trajectory report frames of a kinematic
// baseline. The report view loads a frame report's frameset as UTF-8, but
// its frames load their pages from the disk, where a page that does not
// say UTF-8 is read in a Western code page ("基线报告" showed as
// "åŸºçº¿æ¥å‘Š"). Each page is read back by libxml2's HTML parser, which
// decodes a page as browsers do.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/VestrelConfig.h"
#include "processing/BlProcessConfig.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

class HtmlPagesEncodingTest : public doctest::ScenarioTest {
protected:
    // The pages below the project's report folder, by their path relative to it.
    std::set<std::string> ReportPages() const {
        std::set<std::string> pages;
        for (const auto& entry : fs::recursive_directory_iterator(m_project / "Report")) {
            const std::string extension = reporttest::Lowered(entry.path().extension().string());
            if (entry.is_regular_file() && (extension == ".html" || extension == ".htm"))
                pages.insert(fs::relative(entry.path(), m_project / "Report").string());
        }
        return pages;
    }
};

TEST_F(HtmlPagesEncodingTest, EveryReportPageTheDocumentWritesNamesUtf8) {
    {
        CVestrelDoc doc;
        doctest::ReportListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / "geonet.vtj");
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
        doc.OnProcessStatic();
        listener.focusedVector = 0;
        ASSERT_TRUE(doc.ShowFocusedVectorReport(32, ""));
        ASSERT_TRUE(doc.OnAdjustmentReport(""));
        doc.GetConfig()->m_reportFormat = 0;  // the frame report, not the loop text
        ASSERT_TRUE(doc.ShowClosureReport());
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
    {
        CVestrelDoc doc;
        doctest::RecordingProgress progress;
        CBaseline* baseline = ImportGeonetKinematicLine(doc, "kinematic.vtj", progress);
        ASSERT_NE(baseline, nullptr);
        doc.OnProcessKinematic();
        TrajectoryOutputSettings settings = doc.GetTrajectoryOutputSettings();
        settings.outputMode = kOutputEpochs;
        settings.outputFormat = kFormatHtml;
        doc.SetTrajectoryOutputSettings(settings);
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        ASSERT_FALSE(doc.GetLastTrajectoryExportPath().empty());
        doc.OnCloseDocument();
    }

    const std::set<std::string> pages = ReportPages();
    const std::set<std::string> expected = {
        "Static Baseline/基线报告(30400920-07590920).html",
        "Adjustment/平差报告(geonet).html",
        "Closure/geonet 闭合环检测结果.html",
        "Closure/ClosureReport.html",
        "Closure/ClosureContents.html",
        "Dynamic Baseline/30400920-07590920 基线报告.html",
        "Dynamic Baseline/30400920-07590920-Report.html",
        "Dynamic Baseline/30400920-07590920-Contents.html",
    };
    EXPECT_EQ(pages, expected) << "the writers' pages, none missed and none unexpected";
    for (const std::string& page : pages)
        EXPECT_EQ(reporttest::Utf8DeclarationFault(m_project / "Report" / page), "") << page;
}

}  // namespace
