// The coordinate dialogs in the running program, opened from their commands
// on a new project through the test hook: a point converted, the
// coordinate-system manager confirmed and the four-parameter wizard run
// through to its result page. Screenshots stay in the build folder's
// artefacts for a person to look at.
#include <gtest/gtest.h>

#include <fstream>

#include "ProgramTestSupport.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

// A previous four-parameter log: the wizard offers its systems and points.
void WritePreviousLog(const fs::path& path) {
    const std::string dashes(67, '-');
    std::ofstream out(path, std::ios::binary);
    out << "                        WGS-84                         WGS-84\r\n";
    const char* const blocks[][4] = {{"A1", "1000.0 1010.0", "1000.0 1020.0", "0 0"},
                                     {"A2", "2000.0 2010.0", "1000.0 1020.0", "0 0"}};
    for (const auto& b : blocks)
        out << dashes << "\r\n        " << b[0] << "    ;VALIDxyH                                xyH\r\n"
            << b[1] << "\r\n" << b[2] << "\r\n" << b[3] << "\r\n";
    out << std::string(69, '=') << "\r\n";
}

TEST(CoordCommandsProgramTest, ConvertManageAndSolveFromTheCommands) {
    const fs::path scratch = vtest::TestScratchFolder("coordcommands");
    const fs::path folder = scratch / "survey";
    fs::create_directories(folder);
    WritePreviousLog(folder / "FourParament.log");
    const fs::path artefacts = progtest::ArtefactFolder();

    // One run per dialog, each on the project made in the first: a
    // picture shows the first dialog a program opened.
    ProgramRun program(scratch);
    const fs::path project = folder / "survey.vtj";
    const std::string converted = program.Run({
        // A new project in the folder.
        "57600", "set 1357 " + folder.string(), "set 1010 survey", "answer ok", "button ok",
        // "&坐标转换": one point typed, inserted and converted.
        "32825", "set 1301 BJ01", "set 1302 39:54:00.00000N", "set 1303 116:24:00.00000E", "set 1304 50",
        "button 1248", "click 1040", "screenshot " + (artefacts / "convert.png").string(),
        "dump " + (scratch / "convert.json").string(), "button cancel",
    });
    ASSERT_EQ(program.ExitCode(), 0) << converted;
    EXPECT_NE(converted.find("\"errors\": []"), std::string::npos) << converted;
    EXPECT_NE(ReadText(scratch / "convert.json").find("坐标转换"), std::string::npos);
    // The convert button is the program's painted colour button, clicked with the mouse.
    EXPECT_NE(ReadText(scratch / "convert.json").find("{\"id\": 1040, \"enabled\": true, \"type\": \"CColorButtonEx\""),
              std::string::npos)
        << ReadText(scratch / "convert.json");

    // "&坐标系统管理" on the project's system, confirmed.
    const std::string managed = program.Run({"32826", "screenshot " + (artefacts / "manager.png").string(),
                                             "dump " + (scratch / "manager.json").string(), "button ok"},
                                            {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << managed;
    EXPECT_NE(managed.find("\"errors\": []"), std::string::npos) << managed;
    EXPECT_NE(ReadText(scratch / "manager.json").find("坐标系管理"), std::string::npos);
    // The manager's OK on a project tells the user to solve again.
    EXPECT_NE(managed.find("如果坐标系统发生变化，请重新解算基线和网平差!"), std::string::npos) << managed;

    // "四参数": the systems and points of the previous log, the first renamed.
    const std::string solved = program.Run({"32899", "button ok", "set 1025 K1", "button 1122", "button ok",
                                            "screenshot " + (artefacts / "four-parameters.png").string(),
                                            "dump " + (scratch / "wizard.json").string(), "button ok"},
                                           {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << solved;
    EXPECT_NE(solved.find("\"errors\": []"), std::string::npos) << solved;
    EXPECT_NE(ReadText(scratch / "wizard.json").find("4-参数:步骤 III"), std::string::npos);

    // The solve rewrote the log with the renamed point and a pure shift.
    const std::string log = ReadText(folder / "FourParament.log");
    EXPECT_NE(log.find("K1    ;VALID"), std::string::npos) << log;
    EXPECT_NE(log.find(" dx  ＝ 10.000 m"), std::string::npos) << log;
    EXPECT_NE(log.find(" dy  ＝ 20.000 m"), std::string::npos) << log;
    for (const char* picture : {"convert.png", "manager.png", "four-parameters.png"})
        EXPECT_GT(fs::file_size(artefacts / picture), 1000u) << picture;
}

}  // namespace
