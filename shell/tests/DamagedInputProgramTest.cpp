// Damaged input in the running program: RINEX files cut inside an epoch or
// declaring no observation types, imported as a user imports them, and
// library files holding impossible coordinate systems or satellite and
// single-frequency antennas, read when the program starts and shown in
// their managers.
#include "document/AntennaLib.h"
#include "document/AntexReader.h"
#include "document/DatumLib.h"
#include "document/ProjectTemplate.h"
#include "document/tests/TimeSystemSupport.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "obsio/FileRinex.h"
#include "platform/testing/ScratchFolder.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class DamagedInputProgram : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vtest::TestScratchFolder("vestrel-damaged-input");
        m_data = m_dir / "rinex";
        fs::create_directories(m_data);
    }

    // The GEONET station 0759 as the text given, beside its navigation file.
    fs::path WriteStation(const std::string& text) {
        fs::copy_file(doctest::PairFile("07590920.05n"), m_data / "07590920.05n", fs::copy_options::overwrite_existing);
        const fs::path path = m_data / "07590920.05o";
        WriteBytes(path, text);
        return path;
    }

    // A new project, then the file imported as static RINEX data.
    std::string NewProjectAndImport(ProgramRun& program, const fs::path& file, const char* name) {
        const fs::path folder = m_dir / "survey";
        fs::create_directories(folder);
        return program.Run({std::to_string(cmd::kNew), "set 1357 " + folder.string(), std::string("set 1010 ") + name,
                            "answer ok", "button ok", "files " + file.string(), std::to_string(cmd::kImport),
                            "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle"});
    }

    fs::path m_dir;
    fs::path m_data;
};

TEST_F(DamagedInputProgram, ARinexFileCutInsideItsLastEpochImportsWithoutItAndSaysSo) {
    const fs::path whole = doctest::PairFile("07590920.05o");
    if (!fs::exists(whole)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const std::string rinex = ReadText(whole);
    const std::string last = " 05  4  2  0 59 30.0050000  0  9G 1G 4G 7G11G19G20G23G24G28";
    size_t cut = rinex.find(last);
    ASSERT_NE(cut, std::string::npos);
    for (int line = 0; line < 3; ++line) cut = rinex.find('\n', cut) + 1;
    const fs::path path = WriteStation(rinex.substr(0, cut + 20));

    ProgramRun program(m_dir);
    const std::string state = NewProjectAndImport(program, path, "cut");
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 1"), std::string::npos) << state;
    EXPECT_NE(state.find("{\"text\": \"" + path.string() + ": " + kCutEpochText + last.substr(1) + "\", \"kind\": 1}"),
              std::string::npos)
        << state;
}

TEST_F(DamagedInputProgram, ARinexHeaderWithoutObservationTypesIsRefusedWithTheLine) {
    const fs::path whole = doctest::PairFile("07590920.05o");
    if (!fs::exists(whole)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    std::string rinex = ReadText(whole);
    const std::string types = "     4    L1    C1    L2    P2";
    ASSERT_NE(rinex.find(types), std::string::npos);
    rinex.replace(rinex.find(types), 6, "     0");
    const fs::path path = WriteStation(rinex);

    ProgramRun program(m_dir);
    const std::string state = NewProjectAndImport(program, path, "types");
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 0"), std::string::npos) << state;
    // The output pane shows the lines of a text side by side.
    const std::string refusal = "E2004:观测文件错误,请检查该观测文件或联系相关人员! " + path.string() + " " +
                                kBadTypeCountText + "     0    L1    C1    L2    P2                              # / TYPES OF OBSERV";
    // The output pane holds the header line whole; the message box (which
    // breaks its text at path separators) names it too.
    EXPECT_NE(state.find("{\"text\": \"" + refusal + "\", \"kind\": 2}"), std::string::npos) << state;
    const size_t box = state.find("{\"text\": \"E2004:", state.find("\"messages\""));
    ASSERT_NE(box, std::string::npos) << state;
    EXPECT_NE(state.find(std::string(kBadTypeCountText) + "     0    L1    C1    L2    P2", box), std::string::npos) << state;
}

// The user's coordinate systems with two impossible ones among them, and a
// template on one of them: the program starts and names each with its
// value; a new project from that template falls back to a system that can
// be, and the imported GEONET pair gets grid coordinates, not NaN.
TEST_F(DamagedInputProgram, ImpossibleCoordinateSystemsAreNamedAtTheStartAndLeftOut) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    TORVIN_DATUM good, zero, huge;
    good.name = "WGS-84";
    zero.name = "零长半轴";
    zero.semiMajorAxis = 0.0;
    huge.name = "HugeAxis";
    huge.semiMajorAxis = 1e308;
    std::string text;
    for (const TORVIN_DATUM* d : {&good, &zero, &huge}) WriteDatumRecord(*d, text);
    WriteBytes(program.DataDir() / kDatumLibFileName, text + "[END]");
    {
        LibraryFolders folders;
        folders.defaults = fs::path(VESTREL_PROGRAM).parent_path().parent_path() / "share" / "vestrel";
        folders.user = program.DataDir();
        CProjectTemplate templates(folders);
        ASSERT_TRUE(templates.Add("零模板", "", "零长半轴", doctest::kGps, 0, 14, 30000, 10, 100, 5, 0, 5.0, 1.0, 0, 0));
    }
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    const std::string state = program.Run({
        std::to_string(cmd::kNew), "set 1208 零模板", "set 1357 " + folder.string(), "set 1010 zero", "answer ok",
        "button ok", "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(),
        std::to_string(cmd::kImport), "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("坐标系“零长半轴”的椭球长半轴 0 超出范围 (6000000 到 7000000 米)，该坐标系未读入"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find("坐标系“HugeAxis”的椭球长半轴 1e+308 超出范围"), std::string::npos) << state;
    EXPECT_NE(state.find("项目模板使用的坐标系“零长半轴”已经被删除，重新设置为坐标系“WGS-84”"), std::string::npos) << state;
    // Both stations have finite grid coordinates.
    EXPECT_NE(state.find("\"stations\": 2"), std::string::npos) << state;
    const std::regex grid("\"N\": (-?[0-9]+\\.[0-9]+)");
    int finite = 0;
    for (auto it = std::sregex_iterator(state.begin(), state.end(), grid); it != std::sregex_iterator(); ++it)
        finite += std::fabs(std::stod((*it)[1].str())) < 1e7;
    EXPECT_EQ(finite, 2) << state;
    EXPECT_EQ(state.find("nan"), std::string::npos) << state;
}

// The user's ANTEX file (the real IGS file, one receiver antenna without its
// L2 block): the antenna manager lists receiver antennas only, and the
// missing frequency is named when the program reads the file.
TEST_F(DamagedInputProgram, TheAntennaManagerListsReceiverAntennasAndNamesAMissingFrequency) {
    const fs::path igs = vtest::TestDataFile("antex_geoid/igs05.atx");
    if (!fs::exists(igs)) GTEST_SKIP() << "the IGS antenna file of the shared data is missing";
    ProgramRun program(m_dir);
    WriteBytes(program.DataDir() / kAntexFileName,
                                 AntexWithoutL2(ReadText(igs), "AOAD/M_T        NONE"));

    const std::string state =
        program.Run({std::to_string(cmd::kAntennaManager), "pause 300",
                     "screenshot " + (progtest::ArtefactFolder() / "antenna-receivers.png").string(),
                     "dump " + (m_dir / "antennas.json").string(), "button ok"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find(std::string("AOAD/M_T        NONE: 缺少 L2 (G02) 数据，L2 偏移按 0 计")), std::string::npos)
        << state;
    const std::string manager = ReadText(m_dir / "antennas.json");
    const size_t list = manager.find("\"items\": [", manager.find("\"id\": 1261"));
    ASSERT_NE(list, std::string::npos) << manager;
    const std::string items = manager.substr(list, manager.find(']', list) - list);
    EXPECT_NE(items.find("\"AOAD/M_T        NONE\""), std::string::npos) << items;
    EXPECT_NE(items.find("\"TRM41249.00     NONE\""), std::string::npos) << items;
    for (const char* satellite : {"BLOCK", "GLONASS"}) EXPECT_EQ(items.find(satellite), std::string::npos) << items;
    EXPECT_EQ(progtest::Count(items, "\", \"") + 1, 216) << items;
}

}  // namespace
