// The span the observation list shows for a file of any length: the GEONET
// station 0759 logging the hour of 2 April 2005 (00:00:00 to 00:59:30 GPS
// time, a Saturday, the last day of GPS week 1316) every day from a first
// day to a last, joined into one RINEX file and imported by the document's
// command. The list gives the first day's first epoch and the last day's
// last, across as many week changes as the days hold; a project saved and
// opened again keeps the span of a file shorter than a week.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/tests/ScenarioFixture.h"
#include "obsio/ObsFile.h"
#include "platform/ui/MemoryListRows.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingProgress;
using doctest::ScenarioTest;
using namespace std::chrono;

constexpr int kHourSpanS = 3570;  // the hour's first to last epoch

struct SpanCase {
    const char* name;
    year_month_day first;
    year_month_day last;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

std::string ListDate(const year_month_day& d, const char* time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d.%02u.%02u %s", int(d.year()), unsigned(d.month()), unsigned(d.day()), time);
    return text;
}

class ObsFileSpan : public ScenarioTest, public ::testing::WithParamInterface<SpanCase> {
protected:
    // The hour's header, then its epoch records once for every day from
    // first to last, each epoch line given that day's date.
    fs::path WriteDays(const fs::path& folder, const SpanCase& c) {
        const std::string hour = ReadFile(Pair("07590920.05o"));
        const size_t body = hour.find('\n', hour.find("END OF HEADER")) + 1;
        std::string text = hour.substr(0, body);
        for (sys_days day = sys_days(c.first); day <= sys_days(c.last); day += days(1)) {
            const year_month_day d(day);
            char date[16];
            std::snprintf(date, sizeof date, " %02d%3u%3u", int(d.year()) % 100, unsigned(d.month()),
                          unsigned(d.day()));
            std::string records = hour.substr(body);
            for (size_t at = records.find(" 05  4  2"); at != std::string::npos; at = records.find(" 05  4  2", at + 9))
                records.replace(at, 9, date);
            text += records;
        }
        fs::create_directories(folder);
        WriteFile(folder / "07590920.05o", text);
        WriteFile(folder / "07590920.05n", ReadFile(Pair("07590920.05n")));
        return folder / "07590920.05o";
    }

    static void ExpectListed(CObsFile& file, const SpanCase& c, const std::string& when) {
        platform::MemoryListRows rows(12);
        file.FillListRow(nullptr, 0, &rows, false);
        ASSERT_EQ(rows.RowCount(), 1);
        EXPECT_EQ(rows.Text(0, 2), ListDate(c.first, "00:00:00")) << when;
        EXPECT_EQ(rows.Text(0, 3), ListDate(c.last, "00:59:30")) << when;
        const int days = static_cast<int>((sys_days(c.last) - sys_days(c.first)).count());
        EXPECT_EQ(file.GetDuration(), days * 86400 + kHourSpanS) << when;
    }
};

TEST_P(ObsFileSpan, TheListShowsTheFirstAndTheLastEpochOfTheFile) {
    const SpanCase& c = GetParam();
    const fs::path file = WriteDays(m_root / "days", c);
    const fs::path project = m_project / "span.vtj";
    const int days = static_cast<int>((sys_days(c.last) - sys_days(c.first)).count());
    {
        CVestrelDoc doc;
        NewProject(doc, project);
        RecordingProgress progress;
        Import(doc, {file.string()}, progress);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        ASSERT_EQ(doc.GetObsFile(0)->GetEpochCount(), 120 * (days + 1));
        ExpectListed(*doc.GetObsFile(0), c, "imported");
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
        doc.OnCloseDocument();
    }
    // The project record holds the first day and the seconds of week of the
    // first and last epoch, not the weeks between them.
    if (days >= 7) return;
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string()));
    ASSERT_EQ(doc.GetObsFileCount(), 1);
    ExpectListed(*doc.GetObsFile(0), c, "opened again");
    doc.OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(
    Days, ObsFileSpan,
    ::testing::Values(SpanCase{"the hour alone", 2005y / 4 / 2, 2005y / 4 / 2},
                      SpanCase{"Sunday to Saturday, one week", 2005y / 3 / 27, 2005y / 4 / 2},
                      SpanCase{"Saturday to Sunday", 2005y / 4 / 2, 2005y / 4 / 3},
                      SpanCase{"Friday to Monday", 2005y / 4 / 1, 2005y / 4 / 4},
                      SpanCase{"Thursday to Tuesday", 2005y / 3 / 31, 2005y / 4 / 5},
                      SpanCase{"Wednesday to Tuesday", 2005y / 3 / 30, 2005y / 4 / 5},
                      SpanCase{"eight days", 2005y / 4 / 1, 2005y / 4 / 9},
                      SpanCase{"sixteen days, two week changes", 2005y / 3 / 26, 2005y / 4 / 10}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
