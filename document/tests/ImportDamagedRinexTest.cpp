// Importing damaged RINEX files through the document's import: a file cut
// inside its last epoch is taken without that epoch and the output pane
// says so, as it says how many epochs were dropped for their time; a header
// without observation types is refused with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "obsio/FileRinex.h"
#include "obsio/ObsFile.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The GEONET station 0759 (120 epochs at 30 s) beside its navigation file.
class ImportDamagedRinex : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        m_rinex = ReadFile(Pair("07590920.05o"));
        m_data = m_root / "data";
        WriteFile(m_data / "07590920.05n", ReadFile(Pair("07590920.05n")));
    }
    std::string m_rinex;
    fs::path m_data;
};

TEST_F(ImportDamagedRinex, AFileCutInsideItsLastEpochImportsWithoutItAndSaysSo) {
    // Cut in the middle of the fifth satellite's line of the last record.
    const std::string last = " 05  4  2  0 59 30.0050000  0  9G 1G 4G 7G11G19G20G23G24G28";
    const size_t record = m_rinex.find(last);
    ASSERT_NE(record, std::string::npos);
    size_t cut = record;
    for (int line = 0; line < 5; ++line) cut = m_rinex.find('\n', cut) + 1;
    const fs::path path = m_data / "07590920.05o";
    WriteFile(path, m_rinex.substr(0, cut + 30));

    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "cut.vtj");
    RecordingProgress progress;
    m_messages.clear();
    Import(doc, {path.string()}, progress);
    ASSERT_EQ(doc.GetObsFileCount(), 1);
    EXPECT_EQ(doc.GetObsFile(0)->GetEpochCount(), 119);
    EXPECT_EQ(doc.GetStationCount(), 1);
    int said = 0;
    for (const auto& [kind, text] : listener.lines)
        said += kind == 1 && text == path.string() + ": " + kCutEpochText + last.substr(1);
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

// Epochs go forward in time: an epoch at or before the last one kept is
// dropped, and a short run dated far ahead of its neighbours, first, in the
// middle or last, does not drop the good epochs after it. The file list
// shows the span of the epochs kept; the output pane says how many were
// dropped.
TEST_F(ImportDamagedRinex, EpochsThatDoNotGoForwardAreDroppedAndCounted) {
    const size_t body = m_rinex.find('\n', m_rinex.find("END OF HEADER")) + 1;
    // The date of an epoch line, put in another year.
    const auto redated = [&](const char* time, const char* year) {
        std::string text = m_rinex;
        const size_t at = text.find(std::string(" 05  4  2") + time);
        return at == std::string::npos ? std::string() : text.replace(at + 1, 2, year);
    };
    // The epochs from `first` on (0-119, 30 s apart), `count` of them, put
    // a year ahead.
    const auto movedAhead = [&](int first, int count) {
        std::string text = m_rinex;
        size_t at = body;
        for (int epoch = 0; epoch < first + count; ++epoch) {
            at = text.find(" 05  4  2", at);
            if (at == std::string::npos) return std::string();
            if (epoch >= first) text.replace(at + 1, 2, "06");
            at = text.find('\n', at);
        }
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        int kept, dropped;
        // The first and last epochs kept, as the walk and the file list give them.
        const char* firstTime;
        const char* lastTime;
    };
    const Case cases[] = {
        {"the body written twice", m_rinex + m_rinex.substr(body), 120, 120, "00:00:00", "00:59:30"},
        {"an epoch dated back", redated("  0 30  0.0020000", "95"), 119, 1, "00:00:00", "00:59:30"},
        {"an epoch dated ten years ahead", redated("  0 30  0.0020000", "15"), 119, 1, "00:00:00", "00:59:30"},
        {"the first epoch dated ahead", redated("  0  0  0.0000000", "15"), 119, 1, "00:00:30", "00:59:30"},
        {"the last epoch dated ahead", redated("  0 59 30.0050000", "15"), 119, 1, "00:00:00", "00:59:00"},
        {"the first epoch dated back", redated("  0  0  0.0000000", "95"), 119, 1, "00:00:30", "00:59:30"},
        // A short run a year ahead drops only itself, wherever it lies.
        {"the first epoch a year ahead", movedAhead(0, 1), 119, 1, "00:00:30", "00:59:30"},
        {"the first two epochs a year ahead", movedAhead(0, 2), 118, 2, "00:01:00", "00:59:30"},
        {"one epoch a year ahead", movedAhead(60, 1), 119, 1, "00:00:00", "00:59:30"},
        {"two epochs a year ahead", movedAhead(60, 2), 118, 2, "00:00:00", "00:59:30"},
        {"the last epoch a year ahead", movedAhead(119, 1), 119, 1, "00:00:00", "00:59:00"},
        {"the last two epochs a year ahead", movedAhead(118, 2), 118, 2, "00:00:00", "00:58:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty());
        const fs::path path = m_data / "07590920.05o";
        WriteFile(path, c.text);
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / "order.vtj");
        RecordingProgress progress;
        Import(doc, {path.string()}, progress);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        CObsFile& file = *doc.GetObsFile(0);
        EXPECT_EQ(file.GetEpochCount(), c.kept);
        // The walk the solvers read delivers the same epochs, each after
        // the one before, all of 2 April 2005 (GPS week 1316).
        CEpoch epoch;
        std::vector<double> times;
        for (bool more = file.ReadFirstEpoch(&epoch); more; more = file.ReadNextEpoch(&epoch)) {
            EXPECT_EQ(epoch.Record().gpsWeek, 1316);
            times.push_back(epoch.GetSecondsOfWeek());
        }
        ASSERT_EQ(times.size(), size_t(c.kept));
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()) &&
                    std::adjacent_find(times.begin(), times.end()) == times.end());
        const auto clock = [](double sow) {
            const int s = static_cast<int>(sow) % 86400;
            const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
            return two(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
        };
        EXPECT_EQ(clock(times.front()), c.firstTime);
        EXPECT_EQ(clock(times.back()), c.lastTime);
        EXPECT_EQ(file.GetStartTimeText(), std::string("2005.04.02 ") + c.firstTime);
        EXPECT_EQ(file.GetEndTimeText(), std::string("2005.04.02 ") + c.lastTime);
        int said = 0;
        for (const auto& [kind, text] : listener.lines)
            said += kind == 1 && text == path.string() + ": " + std::to_string(c.dropped) + kOutOfOrderEpochsText;
        EXPECT_EQ(said, 1);
    }
}

TEST_F(ImportDamagedRinex, AHeaderWithoutObservationTypesIsRefusedWithTheLine) {
    const std::string types = "     4    L1    C1    L2    P2                              # / TYPES OF OBSERV";
    for (const char* count : {"     0", "    -4"}) {
        SCOPED_TRACE(count);
        std::string text = m_rinex;
        const std::string declared = count + types.substr(6);
        text.replace(text.find(types), types.size(), declared);
        const fs::path path = m_data / "07590920.05o";
        WriteFile(path, text);

        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / "types.vtj");
        RecordingProgress progress;
        m_messages.clear();
        Import(doc, {path.string()}, progress);
        EXPECT_EQ(doc.GetObsFileCount(), 0);
        const std::string expected = "E2004:观测文件错误,请检查该观测文件或联系相关人员!\r\n" + path.string() + "\r\n" +
                                     kBadTypeCountText + declared;
        // The message box breaks its text at path separators.
        ASSERT_EQ(m_messages.size(), 1u);
        std::string shown = m_messages[0];
        for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n")) shown.erase(at, 2);
        std::string whole = expected;
        for (size_t at = whole.find("\r\n"); at != std::string::npos; at = whole.find("\r\n")) whole.erase(at, 2);
        EXPECT_EQ(shown, whole);
        int said = 0;
        for (const auto& [kind, line] : listener.lines) said += kind == 2 && line == expected;
        EXPECT_EQ(said, 1);
    }
}

}  // namespace
