// The HTML reports the document writes into the project's report folders:
// the network adjustment report and the static baseline report of the
// focused vector, on the GEONET pair, read back by Python's html.parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "platform/Programs.h"
#include "processing/BlProcessConfig.h"

namespace fs = std::filesystem;

namespace {

using doctest::ReportListener;

class DocumentReportsTest : public doctest::ScenarioTest {
protected:
    // Empty when every closing tag closes the innermost open element and
    // none is left open; the parser's complaint otherwise.
    std::string CheckHtml(const fs::path& page) {
        const fs::path script = m_root / "check_html.py", out = m_root / "check_html.txt";
        std::ofstream(script) << R"(import sys
from html.parser import HTMLParser
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
class Check(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open = []
    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            raise ValueError("unbalanced </%s> at %s, open %s" % (tag, self.getpos(), self.open[-3:]))
        self.open.pop()
try:
    check = Check()
    check.feed(open(sys.argv[1], encoding="utf-8").read())
    check.close()
    if check.open:
        raise ValueError("left open: %s" % check.open)
except Exception as error:
    open(sys.argv[2], "w", encoding="utf-8").write(str(error))
    sys.exit(1)
)";
        const platform::ProgramRun run =
            platform::StartProgram("python3", {script.string(), page.string(), out.string()}, true);
        if (run.exitCode == 0) return {};
        std::ifstream in(out);
        return "html check failed: " + std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The pair imported and its vector solved with the strategy.
    void Solve(CVestrelDoc& doc, int strategy = kStrategyAutomatic) {
        NewProject(doc, m_project / "geonet.vtj");
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
        doc.GetBlProcessConfig()->strategy = strategy;
        doc.OnProcessStatic();
    }
};

TEST_F(DocumentReportsTest, ReportsAreWrittenIntoTheReportFoldersAndShown) {
    CVestrelDoc doc;
    ReportListener listener;
    doc.SetListener(&listener);
    Solve(doc);
    ASSERT_FALSE(GetProjectFolder().empty());

    // Without a focused vector the user is asked to select one; nothing is written.
    EXPECT_FALSE(doc.ShowFocusedVectorReport(32, ""));
    EXPECT_TRUE(listener.shown.empty());

    listener.focusedVector = 0;
    ASSERT_TRUE(doc.ShowFocusedVectorReport(32, ""));
    ASSERT_TRUE(doc.OnAdjustmentReport(""));
    ASSERT_EQ(listener.shown.size(), 2u);
    const fs::path vectorPage = listener.shown[0], adjustmentPage = listener.shown[1];
    EXPECT_EQ(vectorPage.parent_path(), fs::path(GetProjectFolder()) / "Report" / "Static Baseline");
    EXPECT_EQ(adjustmentPage.parent_path(), fs::path(GetProjectFolder()) / "Report" / "Adjustment");
    for (const fs::path& page : {vectorPage, adjustmentPage}) {
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        EXPECT_EQ(CheckHtml(page), "") << page;
    }
    doc.SetListener(nullptr);
}

// The solver's own tables in the report of the pair solved as fast static
// (both carriers): each double difference is one row of the slip table per
// carrier (a satellite that another took as its reference once came back as
// that pair the other way round), and each ambiguity's best integer is its
// rounded float plus the offset beside it (a candidate handed back a hair
// below its whole number once read one less).
TEST_F(DocumentReportsTest, TheSolverTablesHoldEachDoubleDifferenceOnceWithItsOwnBestInteger) {
    CVestrelDoc doc;
    ReportListener listener;
    doc.SetListener(&listener);
    Solve(doc, kStrategyFastStatic);
    listener.focusedVector = 0;
    ASSERT_TRUE(doc.ShowFocusedVectorReport(32, ""));
    ASSERT_EQ(listener.shown.size(), 1u);
    std::ifstream in(listener.shown[0]);
    const std::string page(std::istreambuf_iterator<char>(in), {});

    const std::regex slip(R"(<td>G(\d\d) - G(\d\d)</td><td>(L\d)</td>)");
    std::set<std::string> pairs;
    int slips = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), slip), end; it != end; ++it, ++slips) {
        const std::string a = (*it)[1], b = (*it)[2];
        const std::string key = std::min(a, b) + "/" + std::max(a, b) + " " + (*it)[3].str();
        EXPECT_TRUE(pairs.insert(key).second) << "a second row of " << key;
    }
    EXPECT_GE(slips, 8) << "both carriers of at least four double differences";

    const std::regex ambiguity(
        R"(<td>(G\d\d)</td><td>(\d+)</td><td>(-?\d+)</td><td>(-?\d+)</td><td>(-?\d+)</td><td>(-?\d+\.\d{3})</td>)");
    int rows = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), ambiguity), end; it != end; ++it, ++rows) {
        const long best = std::stol((*it)[3]), first = std::stol((*it)[4]);
        const double value = std::stod((*it)[6]);
        EXPECT_EQ(best - first, std::lround(value)) << (*it)[0];
    }
    EXPECT_GE(rows, 8) << "two rows, one per carrier, of each double difference";
    doc.SetListener(nullptr);
}

TEST_F(DocumentReportsTest, NoReportWithoutAProjectFolder) {
    CVestrelDoc doc;
    ReportListener listener;
    listener.focusedVector = 0;
    doc.SetListener(&listener);
    Solve(doc);
    SetProjectFolder("");
    EXPECT_FALSE(doc.OnAdjustmentReport(""));
    EXPECT_FALSE(doc.ShowFocusedVectorReport(32, ""));
    EXPECT_TRUE(listener.shown.empty());
    EXPECT_FALSE(fs::exists("Report"));
    doc.SetListener(nullptr);
}

}  // namespace
