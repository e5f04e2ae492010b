// The real program with receiver files refused or taken for what they hold:
// an RTCM 3 stream whose epochs an undecoded message ends, a raw log whose
// first records are dated a year ahead or whose clock reset, a raw receiver
// file without
// observations, an observation file that is no navigation file, and
// precise orbits of more epochs than the processing takes.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/FrameTestSupport.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "shell/tests/ProgramTestSupport.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/MsmTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The drone's log with its GLONASS observation messages alone (the last of
// each epoch marked so), each edited by msmEdit, every other message by
// otherEdit.
std::vector<uint8_t> DroneGlonassAlone(const fs::path& drone,
                                       const std::function<void(std::vector<uint8_t>&)>& msmEdit,
                                       const std::function<void(std::vector<uint8_t>&)>& otherEdit) {
    std::vector<uint8_t> stream;
    for (std::vector<uint8_t> f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(drone), rtcmstream::Crc24q)) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        if (number >= 1071 && number <= 1137) {
            if (number != 1085) continue;
            rtcmtest::SetBits(f, 78, 1, 0);
            msmEdit(f);
        } else {
            otherEdit(f);
        }
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

class ImportRefusalsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-refusals"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // A new project through its dialog, then the import of one file in the
    // format given, as a user chooses them.
    std::vector<std::string> NewProjectAndImport(const std::string& format, const fs::path& file) {
        const fs::path folder = m_dir / "survey";
        fs::create_directories(folder);
        return {"57600", "set 1357 " + folder.string(), "set 1010 refusals", "answer ok", "button ok",
                "files " + file.string(),
                // Data far from the template's meridian: the offer is declined.
                "answer cancel", "32887", "set 1157 " + format, "button ok", "wait-idle"};
    }

    // The file imported in the format given, and the page of observation
    // files shown: the state the program dumps at the end.
    std::string ImportAndShowFiles(ProgramRun& program, const std::string& format, const fs::path& file) {
        std::vector<std::string> script = NewProjectAndImport(format, file);
        script.insert(script.end(), {"page 1", "wait-idle"});
        return program.Run(script);
    }

    fs::path m_dir;
};

TEST_F(ImportRefusalsProgramTest, RtcmStreamEndedByAnUndecodedMessageImportsWithItsEpochs) {
    const fs::path frames = vtest::TestDataFile("rtcm3/frames");
    if (!fs::exists(frames)) GTEST_SKIP() << "the RTCM 3 frames of the shared data are missing";
    const fs::path stream = m_dir / "msm7_sbas_last.rtcm3";
    WriteBytes(stream, rtcmtest::StreamClosedByMessage(frames, {1005}, {1019, 1020}, {1077, 1087, 1097}, 1107, 3,
                                                       442521.0, rtcmstream::Crc24q));
    ProgramRun program(m_dir);
    const std::string state = program.Run(NewProjectAndImport("RTCM32数据", stream));
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(state.find("观测文件错误"), std::string::npos) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"text\": \"文件导入完成！\""), std::string::npos) << state;
}

// GMSD7 of 13/14 October 2012 imported as RTCM 3 data: the file list shows
// its own dates, not 2032, and its station stands on the ground (RTKLIB's
// single point position of its ranges lies 150 m above the ellipsoid), not
// 56 km up.
TEST_F(ImportRefusalsProgramTest, RtcmStreamShowsTheDatesOfItsData) {
    const fs::path source = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    if (!fs::exists(source)) GTEST_SKIP() << "the GMSD7 stream of the shared data is missing";
    ProgramRun program(m_dir);
    // The outlook bar's page of observation files shows their list.
    const std::string state = ImportAndShowFiles(program, "RTCM32数据", source);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"2012.10.13 23:59:44\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"2012.10.14 00:04:00\""), std::string::npos) << state;
    EXPECT_EQ(state.find("2032."), std::string::npos) << state;
    const size_t height = state.find("\"H\": ", state.find("\"stationList\""));
    ASSERT_NE(height, std::string::npos) << state;
    const double h = std::stod(state.substr(height + 5));
    EXPECT_GT(h, 50.0);
    EXPECT_LT(h, 250.0);
}

// The drone's log of 24 October 2018 with its GLONASS messages alone, moved
// to GPS Saturday 21:00 (Moscow's Sunday, day 0 of its week) with its
// ephemerides: every epoch is read, none refused for want of one.
TEST_F(ImportRefusalsProgramTest, GlonassAloneOnSaturdayNightImportsWithEveryEpoch) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    if (!fs::exists(drone)) GTEST_SKIP() << "the drone's log of the shared data is missing";
    // From Wednesday 04:28:07.6 to Saturday 21:00:07.6, a multiple of the
    // ephemerides' steps (240 s).
    constexpr int64_t kByMs = 318720000;
    const std::vector<uint8_t> stream = DroneGlonassAlone(
        drone, [](std::vector<uint8_t>& msm) { msm = rtcmtest::MsmFrameMovedMs(msm, kByMs, rtcmstream::Crc24q); },
        [](std::vector<uint8_t>& other) {
            other = rtcmtest::ShiftedEphemerisFrame(other, kByMs / 1000, rtcmstream::Crc24q);
        });
    const fs::path path = m_dir / "glonass_saturday.rtcm3";
    WriteBytes(path, stream);
    ProgramRun program(m_dir);
    const std::string state = ImportAndShowFiles(program, "RTCM32数据", path);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(state.find("观测文件错误"), std::string::npos) << state;
    EXPECT_EQ(state.find("MSM4、MSM5、MSM7"), std::string::npos) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"2018.10.27 21:00:07\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"2018.10.27 21:07:55\""), std::string::npos) << state;
}

// The drone's log of Wednesday 24 October 2018 with its GLONASS messages
// alone, each with day 7, as senders that do not know the day send them:
// the ephemerides in the stream tell the day, and the file list shows the
// epochs on the Wednesday (they had read as Sunday 21 October).
TEST_F(ImportRefusalsProgramTest, GlonassOfAnUnknownDayImportsOnTheDayItsEphemeridesGive) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    if (!fs::exists(drone)) GTEST_SKIP() << "the drone's log of the shared data is missing";
    const std::vector<uint8_t> stream = DroneGlonassAlone(
        drone,
        [](std::vector<uint8_t>& msm) {
            rtcmtest::SetBits(msm, 48, 3, rtcmstream::kUnknownGlonassDay);
            rtcmtest::Reseal(msm, rtcmstream::Crc24q);
        },
        [](std::vector<uint8_t>&) {});
    const fs::path path = m_dir / "glonass_day_unknown.rtcm3";
    WriteBytes(path, stream);
    ProgramRun program(m_dir);
    const std::string state = ImportAndShowFiles(program, "RTCM32数据", path);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"glonass_day_unknown.rtcm3\",\"2018.10.24 04:28:07\""), std::string::npos) << state;
    EXPECT_EQ(state.find("2018.10.21"), std::string::npos) << state;
    EXPECT_EQ(state.find("日期未知"), std::string::npos) << state;
}

// A raw log whose first six range logs are dated a year ahead, their CRC
// made to hold, imported as a user imports it: the file list shows the
// epochs of the file's time line, dated by the first of them, and the
// output pane says how many were dropped.
TEST_F(ImportRefusalsProgramTest, RawLogDatedAheadAtItsStartShowsTheEpochsOnItsTimeLine) {
    const fs::path source = vtest::TestDataFile("novatel/oemv_200911218.gps");
    if (!fs::exists(source)) GTEST_SKIP() << "the NovAtel log of the shared data is missing";
    const fs::path raw = m_dir / "year_ahead.gps";
    WriteBytes(raw, obsio_test::RawFileWithRangesMoved(source, 0, 6, 365 * 86400));
    ProgramRun program(m_dir);
    const std::string state = ImportAndShowFiles(program, "原始数据", raw);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    // Its 46 epochs run from 23:07:00 to 23:07:45, one a second.
    EXPECT_NE(state.find("\"year_ahead.gps\",\"2009.12.18 23:07:06\",\"2009.12.18 23:07:45\",\"    40\""),
              std::string::npos)
        << state;
    EXPECT_EQ(state.find("2010."), std::string::npos) << state;
    EXPECT_EQ(progtest::Count(state, raw.string() + ": 6" + kOutOfOrderEpochsText), 1) << state;
}

// A raw log whose receiver clock reset after 18 of its 46 range records:
// the other 28 lie in GPS week 0, from 1980-01-06 00:00 on. The undated
// records never outvote the dated ones: the file list shows the 18 epochs
// of 2009 and the output pane counts the 28 as dropped (the program had
// kept the 28 and listed the file with no date).
TEST_F(ImportRefusalsProgramTest, RawLogWhoseClockResetShowsItsDatedEpochs) {
    const fs::path source = vtest::TestDataFile("novatel/oemv_200911218.gps");
    if (!fs::exists(source)) GTEST_SKIP() << "the NovAtel log of the shared data is missing";
    int64_t resetS = -1;
    size_t range = 0;
    for (const std::vector<uint8_t>& frame : obsio_test::AllFrames(obsio_test::ReadFile(source))) {
        const RawFrame f = obsio_test::View(frame);
        if (f.messageId == 140 && range++ == 18) {
            resetS = int64_t(f.gpsWeek) * 604800 + f.milliseconds / 1000;
            break;
        }
    }
    ASSERT_GT(resetS, 0);
    const fs::path raw = m_dir / "clock_reset.gps";
    WriteBytes(raw, obsio_test::RawFileWithRangesMoved(source, 18, 28, -resetS));
    ProgramRun program(m_dir);
    const std::string state = ImportAndShowFiles(program, "原始数据", raw);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"clock_reset.gps\",\"2009.12.18 23:07:00\",\"2009.12.18 23:07:17\",\"    18\""),
              std::string::npos)
        << state;
    EXPECT_EQ(state.find("1980."), std::string::npos) << state;
    EXPECT_EQ(state.find("日期未知"), std::string::npos) << state;
    EXPECT_EQ(progtest::Count(state, raw.string() + ": 28" + kOutOfOrderEpochsText), 1) << state;
}

// A raw receiver file without range logs and one whose range logs hold no
// readable record, imported together: each is refused, saying so.
TEST_F(ImportRefusalsProgramTest, RawFilesWithoutObservationsAreRefusedSayingSo) {
    const fs::path source = vtest::TestDataFile("novatel/oemv_200911218.gps");
    if (!fs::exists(source)) GTEST_SKIP() << "the NovAtel log of the shared data is missing";
    const fs::path none = m_dir / "no_ranges.gps", damaged = m_dir / "damaged_ranges.gps";
    WriteBytes(none, obsio_test::RawFileWithoutObservations(source, false));
    WriteBytes(damaged, obsio_test::RawFileWithoutObservations(source, true));
    ProgramRun program(m_dir);
    const std::string state =
        program.Run(NewProjectAndImport("原始数据", fs::path(none.string() + "|" + damaged.string())));
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 0,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"stations\": 0"), std::string::npos) << state;
    for (const fs::path& raw : {none, damaged}) {
        // The output pane's line, and the message box (which wraps the folder).
        EXPECT_EQ(progtest::Count(state, raw.string() + " 文件中没有观测数据"), 1) << raw << state;
        EXPECT_EQ(progtest::Count(state, raw.filename().string() + "\\r\\n文件中没有观测数据"), 1) << raw << state;
    }
}

// A raw receiver file whose ephemerides the reader does not decode and
// that carries no position: the program asks for its navigation files and,
// the dialog closed without one, keeps the file and says in the output pane
// where its station stands and why; no meridian is offered from 0 E.
TEST_F(ImportRefusalsProgramTest, RawFileWithoutEphemerisOrPositionAsksAndSaysWhereItStands) {
    const fs::path raw = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    if (!fs::exists(raw)) GTEST_SKIP() << "the GAVLab log of the shared data is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state =
        program.Run({"57600", "set 1357 " + folder.string(), "set 1010 raw", "answer ok", "button ok",
                     "files " + raw.string(), "32887", "set 1157 原始数据", "button ok",
                     // The ephemeris dialog: closed without a file.
                     "wait-dialog", "button ok", "wait-idle"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(progtest::Count(state, "\"text\": \"gavlab_test2_rcvr1. 缺少星历文件，请选择导入.....\""), 1) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
    // The text's own quotes are escaped in the dump: its first part is enough.
    const std::string said = kNoPositionText;
    EXPECT_EQ(progtest::Count(state, raw.string() + ": " + said.substr(0, said.find('"'))), 1) << state;
    EXPECT_EQ(state.find("中央子午线"), std::string::npos) << state;
}

// The file imported is no navigation file and is never named as one: a
// RINEX 3 observation file named ".rnx" as navigation files are, and a raw
// file, whose ephemeris dialog lists the file itself. The dialog, asked
// for the missing ephemerides, gets a navigation ".rnx" added.
TEST_F(ImportRefusalsProgramTest, TheImportedFileIsNeverNamedAsANavigationFile) {
    const fs::path source = vtest::TestDataFile("rinex/v3/test_input_rinex3_76193040.14n");
    if (!fs::exists(source)) GTEST_SKIP() << "the RINEX 3 navigation file of the shared data is missing";
    const fs::path nav = m_dir / "chosen" / "TEST00USA_R_20143040000_01D_GN.rnx";
    fs::create_directories(nav.parent_path());
    fs::copy_file(source, nav);
    const std::pair<const char*, const char*> cases[] = {
        {"rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx", "RINEX 2.0/3.0数据"},
        {"novatel/gavlab_test2_rcvr1.dat", "原始数据"},
    };
    int n = 0;
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        const fs::path obs = vtest::TestDataFile(name);
        if (!fs::exists(obs)) GTEST_SKIP() << name << " of the shared data is missing";
        const fs::path folder = m_dir / ("survey" + std::to_string(n++));
        fs::create_directories(folder);
        ProgramRun program(folder / "program");
        const std::string state =
            program.Run({"57600", "set 1357 " + folder.string(), "set 1010 own", "answer ok", "button ok",
                         "files " + obs.string(), "32887", "set 1157 " + std::string(format), "button ok",
                         // The ephemeris dialog: the navigation file added, then OK.
                         "wait-dialog", "files " + nav.string(), "button 1006", "button ok", "wait-idle"});
        ASSERT_EQ(program.ExitCode(), 0) << state;
        EXPECT_EQ(progtest::Count(state, "\"text\": \"" + obs.stem().string() + ". 缺少星历文件，请选择导入.....\""), 1)
            << state;
        EXPECT_NE(state.find("RINEX 星历文件(*.rnx)"), std::string::npos) << "the dialog's file chooser\n" << state;
        EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
        EXPECT_EQ(state.find(kNavFileNotReadText), std::string::npos) << state;
    }
}

// The pair's files take a day of five-minute precise orbits plus one epoch
// (289) beside their broadcast files: the processing says in the output
// pane that the file was refused, and why, and solves on broadcast orbits.
TEST_F(ImportRefusalsProgramTest, RefusedPreciseOrbitIsSaidInTheOutputPane) {
    const fs::path sp3 = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
    if (!fs::exists(sp3) || !fs::exists(doctest::PairFile("07590920.05o")))
        GTEST_SKIP() << "the GEONET pair or the SP3 file of the shared data is missing";
    const fs::path tooLong = m_dir / "nga_289.sp3";
    ASSERT_TRUE(obsfile_test::WriteSp3Announcing(sp3, tooLong, 289));
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "orbits.vtj";
    {
        CVestrelDoc doc;
        ASSERT_TRUE(doctest::FillWithPair(doc));
        // As the ephemeris dialog leaves them: the broadcast files and the SP3.
        for (int i = 0; i < doc.GetObsFileCount(); ++i) {
            CObsFile* file = doc.GetObsFile(i);
            const std::vector<std::string> broadcast = file->GetNavFileNames();
            for (const std::string& name : broadcast) ASSERT_TRUE(file->AddNavigationFile(name));
            ASSERT_TRUE(file->AddNavigationFile(tooLong.string()));
        }
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    ProgramRun program(m_dir);
    const std::string state =
        program.Run({"open " + project.string(), "32778", "wait-control cancel enabled", "button cancel"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string said =
        "精密星历未被采用, 仍用广播星历: " + tooLong.string() + ": 文件头宣告 289 个历元, 最多可读 288 个";
    EXPECT_NE(state.find(said), std::string::npos) << state;
    EXPECT_NE(state.find("\"text\": \"所有基线已经被处理！\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"solution\": \"固定\""), std::string::npos) << state;
}

}  // namespace
