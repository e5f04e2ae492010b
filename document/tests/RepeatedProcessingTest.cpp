// The static processing command run three times over the GEONET pair in one
// process: every run gives the vector, the residual records and the vector
// report of the first, as runs in fresh processes do.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "processing/BlProcessConfig.h"

namespace fs = std::filesystem;

namespace {

// What one run leaves in the project.
struct Outcome {
    std::vector<tag_ServerResult> rows;
    std::vector<tag_ServerPosition> positions;
    int residualRecords = 0;
    std::string report;
};

template <class Row>
bool SameBytes(const std::vector<Row>& a, const std::vector<Row>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

// The report page without the times it was written (its header and its end
// note give them).
std::string WithoutWritingTime(const std::string& page) {
    static const std::regex writingTime(R"(\d{4}-\d{2}-\d{2} +\d{2}:\d{2}:\d{2})");
    return std::regex_replace(page, writingTime, "<written>");
}

class RepeatedProcessingTest : public doctest::ScenarioTest {
protected:
    Outcome Process(CVestrelDoc& doc, doctest::ReportListener& listener) {
        doc.OnProcessStatic();
        Outcome run;
        CVector& vector = *doc.GetVector(0);
        run.rows = vector.GetResults();
        run.positions = vector.GetPositionErrors();
        run.residualRecords = vector.GetResultRecordCount();
        listener.shown.clear();
        EXPECT_TRUE(doc.ShowFocusedVectorReport(32, ""));
        if (listener.shown.size() == 1) run.report = WithoutWritingTime(ReadFile(listener.shown[0]));
        return run;
    }
};

TEST_F(RepeatedProcessingTest, ThePairSolvedThreeTimesGivesOneAnswer) {
    CVestrelDoc doc;
    doctest::ReportListener listener;
    listener.focusedVector = 0;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "geonet.vtj");
    doctest::RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    doc.GetBlProcessConfig()->sampleIntervalMs = 30000;

    const Outcome first = Process(doc, listener);
    ASSERT_FALSE(first.rows.empty());
    ASSERT_GT(first.residualRecords, 0);
    ASSERT_FALSE(first.report.empty());
    for (int again = 2; again <= 3; ++again) {
        const Outcome run = Process(doc, listener);
        EXPECT_TRUE(SameBytes(first.rows, run.rows)) << "the vector of run " << again;
        EXPECT_TRUE(SameBytes(first.positions, run.positions)) << "the epoch errors of run " << again;
        EXPECT_EQ(first.residualRecords, run.residualRecords) << "run " << again;
        EXPECT_TRUE(first.report == run.report) << "the report of run " << again;
    }
    doc.SetListener(nullptr);
}

}  // namespace
