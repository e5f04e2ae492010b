// Files imported without ephemerides they can use: a raw receiver file
// whose reader decodes no ephemeris and finds no position gets the
// missing-ephemeris question and is never placed at 0 N 0 E in silence
// (navigation files chosen later position it); a navigation file that is
// garbage, empty or a folder is named as not read, beside the observation
// file or chosen at the question; the observation file itself never is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileDialogs.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"
#include "processing/Geodetic.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The ephemeris dialog answered with the files given (none: closed without
// a choice): its rows start from the file's list, the files are added and
// its OK makes the rows the file's list; each question counted.
class NavigationChoice : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool&) override {
        ++asked;
        if (nav.empty()) return false;
        CEphemerisEditor dialog(&file);
        for (const std::string& n : nav) dialog.Add(n);
        return dialog.Accept();
    }
    int Said(int kind, const std::string& text) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), std::pair<int, std::string>(kind, text)));
    }
    std::vector<std::string> nav;
    int asked = 0;
};

class ImportWithoutEphemeris : public ScenarioTest {
protected:
    void ImportInto(CVestrelDoc& doc, NavigationChoice& listener, const std::vector<std::string>& paths, int kind,
                    const fs::path& project) {
        doc.SetListener(&listener);
        NewProject(doc, project);
        m_messages.clear();
        RecordingProgress progress;
        doc.SetImportFiles(paths);
        doc.StartImport(kind, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
    }
    bool Shown(const std::string& text) const {
        return std::find(m_messages.begin(), m_messages.end(), text) != m_messages.end();
    }
    bool MeridianOffered() const {
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [](const std::string& m) { return m.find("中央子午线") != std::string::npos; });
    }
};

// RANGECMPB observations, GPSEPHEMB ephemerides (which the reader does
// not decode) and BESTXYZB positions (which it does not read).
TEST_F(ImportWithoutEphemeris, ARawFileWithoutEphemerisOrPositionAsksAndSaysWhereItStands) {
    const fs::path raw = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    VTEST_REQUIRE_DATA(raw);
    CVestrelDoc doc;
    NavigationChoice listener;
    ImportInto(doc, listener, {raw.string()}, kImportRaw, m_project / "raw.vtj");
    EXPECT_EQ(listener.asked, 1);
    EXPECT_TRUE(Shown("gavlab_test2_rcvr1. 缺少星历文件，请选择导入....."));
    ASSERT_EQ(doc.GetObsFileCount(), 1) << "the observations stay in the project";
    EXPECT_EQ(doc.GetObsFile(0)->GetEpochCount(), 436);
    EXPECT_FALSE(doc.GetObsFile(0)->HasPosition());
    EXPECT_EQ(listener.Said(2, raw.string() + ": " + kNoPositionText), 1);
    EXPECT_FALSE(MeridianOffered()) << "0 E is no position to take a meridian from";
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "139:00:00.00000E");
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

// 0759 with a zero header position and no navigation file beside it: left
// without a position at the import, it takes its single point position,
// its station and its vector to 3040 once its navigation file is chosen.
TEST_F(ImportWithoutEphemeris, NavigationFilesChosenLaterPositionAFileThatHadNone) {
    const std::string approx = " -3976219.5082  3382372.5671  3652512.9849                  APPROX POSITION XYZ";
    const std::string zero = "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ";
    std::string rinex = ReadFile(Pair("07590920.05o"));
    ASSERT_NE(rinex.find(approx), std::string::npos);
    rinex.replace(rinex.find(approx), approx.size(), zero);
    const fs::path path = m_root / "alone" / "07590920.05o";
    WriteFile(path, rinex);

    CVestrelDoc doc;
    NavigationChoice listener;
    ImportInto(doc, listener, {path.string(), Pair("30400920.05o")}, kImportRinex, m_project / "later.vtj");
    EXPECT_EQ(listener.asked, 1);
    CObsFile* file = doc.FindObsFileByName(path.string());
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->HasPosition());
    EXPECT_EQ(listener.Said(2, path.string() + ": " + kNoPositionText), 1);
    EXPECT_FALSE(MeridianOffered());
    EXPECT_EQ(doc.GetVectorCount(), 0) << "no line from 0 N 0 E";

    listener.nav = {Pair("07590920.05n")};
    doc.EditEphemerisFiles(file);
    ASSERT_TRUE(file->HasPosition());
    const XYZ p = file->GetXyz();
    EXPECT_LT(std::hypot(p.X + 3976219.5082, p.Y - 3382372.5671, p.Z - 3652512.9849), 30.0);
    CStation* station = doc.FindStationByName("0759");
    ASSERT_NE(station, nullptr);
    EXPECT_NEAR(station->GetPosition().B, file->GetPosition().B, 1e-12);
    EXPECT_NEAR(station->GetPosition().L, file->GetPosition().L, 1e-12);
    EXPECT_EQ(doc.GetVectorCount(), 1);
    EXPECT_TRUE(doc.IsModified());
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

TEST_F(ImportWithoutEphemeris, ANavigationFileThatGivesNothingIsNamedAsNotRead) {
    struct Case {
        const char* what;
        bool chosen;  // at the question, else lying beside the observation file
        void (*make)(const fs::path&);
        const char* why;
    };
    const Case cases[] = {
        {"garbage beside", false, [](const fs::path& p) { WriteFile(p, std::string(3000, '\x7f') + "\n垃圾\n"); },
         "不是可读的星历文件, 没有读出星历记录"},
        {"empty beside", false, [](const fs::path& p) { WriteFile(p, ""); }, "文件为空"},
        {"a folder beside", false, [](const fs::path& p) { fs::create_directories(p); }, "是文件夹，不是普通文件"},
        {"garbage chosen", true, [](const fs::path& p) { WriteFile(p, std::string(3000, '\x7f') + "\n垃圾\n"); },
         "不是可读的星历文件, 没有读出星历记录"},
        {"empty chosen", true, [](const fs::path& p) { WriteFile(p, ""); }, "文件为空"},
        {"a folder chosen", true, [](const fs::path& p) { fs::create_directories(p); }, "是文件夹，不是普通文件"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = m_root / ("nav" + std::to_string(n++));
        const fs::path path = data / "07590920.05o";
        WriteFile(path, ReadFile(Pair("07590920.05o")));
        const fs::path nav = c.chosen ? data / "chosen" / "brdc0920.05n" : data / "07590920.05n";
        fs::create_directories(nav.parent_path());
        c.make(nav);

        CVestrelDoc doc;
        NavigationChoice listener;
        if (c.chosen) listener.nav = {nav.string()};
        ImportInto(doc, listener, {path.string()}, kImportRinex, data / "p.vtj");
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        EXPECT_TRUE(doc.GetObsFile(0)->HasPosition()) << "the header's position";
        EXPECT_EQ(listener.asked, 1) << "nothing was read to solve with";
        EXPECT_TRUE(Shown("07590920. 缺少星历文件，请选择导入....."));
        EXPECT_EQ(listener.Said(2, kNavFileNotReadText + nav.string() + " (" + c.why + ")"), 1);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The file read as observations is no navigation file and is never named
// as one: a RINEX 3 file named ".rnx" as navigation files are, and a raw
// file, whose dialog rows start from the file itself. The navigation ".rnx"
// chosen for each counts.
TEST_F(ImportWithoutEphemeris, TheObservationFileIsNeverNamedAsANavigationFile) {
    const fs::path source = vtest::TestDataFile("rinex/v3/test_input_rinex3_76193040.14n");
    VTEST_REQUIRE_DATA(source);
    const fs::path nav = m_root / "chosen" / "TEST00USA_R_20143040000_01D_GN.rnx";
    fs::create_directories(nav.parent_path());
    fs::copy_file(source, nav);
    const std::pair<const char*, int> cases[] = {
        {"rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx", kImportRinex},
        {"novatel/gavlab_test2_rcvr1.dat", kImportRaw},
    };
    int n = 0;
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const fs::path obs = vtest::TestDataFile(name);
        VTEST_REQUIRE_DATA(obs);
        CVestrelDoc doc;
        NavigationChoice listener;
        listener.nav = {nav.string()};
        ImportInto(doc, listener, {obs.string()}, kind, m_root / ("own" + std::to_string(n++) + ".vtj"));
        EXPECT_EQ(listener.asked, 1);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        CObsFile* file = doc.GetObsFile(0);
        EXPECT_EQ(file->GetNavFileNames(), std::vector<std::string>{nav.string()});
        EXPECT_GT(file->LoadEphemerides(false, nullptr), 0);
        for (const auto& line : listener.lines)
            EXPECT_EQ(line.second.find(kNavFileNotReadText), std::string::npos) << line.second;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The u-blox log (RTCM 3, no ephemeris) imported as RTCM 3 data: nothing
// dates it, so the output pane says its date is unknown and its times show
// no 1980 date. Navigation files of its day date it (17 October 2019
// 08:13:47 to 08:14:12, as convbin's conversion dated by hand), chosen
// under 星历管理 later or at the missing-ephemeris question.
TEST_F(ImportWithoutEphemeris, AnRtcmStreamWithoutEphemerisIsUndatedUntilNavigationFilesDateIt) {
    const fs::path log = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(log);
    const fs::path nav = m_root / "nav2019" / "brdc2900.19n";
    WriteFile(nav, obsfile_test::kGpsNavigationOf20191017);
    const auto expectDated = [](CObsFile& file) {
        EXPECT_EQ(file.GetStartTimeText(), "2019.10.17 08:13:47");
        EXPECT_EQ(file.GetEndTimeText(), "2019.10.17 08:14:12");
        CEpoch first;
        ASSERT_TRUE(file.ReadFirstEpoch(&first));
        EXPECT_EQ(first.Record().gpsWeek, 2075);
    };
    {
        CVestrelDoc doc;
        NavigationChoice listener;
        ImportInto(doc, listener, {log.string()}, kImportRtcm3, m_project / "later.vtj");
        EXPECT_EQ(listener.asked, 1);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        CObsFile* file = doc.GetObsFile(0);
        EXPECT_EQ(listener.Said(2, log.string() + ": " + kDateUnknownText), 1);
        EXPECT_EQ(file->GetStartTimeText(), "日期未知");
        EXPECT_EQ(file->GetEndTimeText(), "日期未知");

        listener.nav = {nav.string()};
        doc.EditEphemerisFiles(file);
        expectDated(*file);
        EXPECT_EQ(listener.Said(0, log.string() + ": " + kDateFromNavigationText + "2019.10.17 08:13:47"), 1);
        // The project keeps the date: the reopened file reads its epochs on it.
        ASSERT_TRUE(doc.OnSaveDocument((m_project / "later.vtj").string()));
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        CVestrelDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument((m_project / "later.vtj").string()));
        ASSERT_EQ(reopened.GetObsFileCount(), 1);
        expectDated(*reopened.GetObsFile(0));
        reopened.OnCloseDocument();
    }
    {
        CVestrelDoc doc;
        NavigationChoice listener;
        listener.nav = {nav.string()};
        ImportInto(doc, listener, {log.string()}, kImportRtcm3, m_project / "at_once.vtj");
        EXPECT_EQ(listener.asked, 1);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        expectDated(*doc.GetObsFile(0));
        EXPECT_EQ(listener.Said(2, log.string() + ": " + kDateUnknownText), 0);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

}  // namespace
