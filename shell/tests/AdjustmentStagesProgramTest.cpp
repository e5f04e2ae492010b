// The network adjustment given with its key (Ctrl+W, the menu's 进行网平差)
// in the running program, on the GEONET pair's project with its vector
// solved and no known station: the 2D stage's box says that no station has
// known grid coordinates, and the output pane and the project log say that
// the 2D and the 3D stage did not run and why, as warnings, where both had
// said "…解算完成"; the free adjustment and the height fitting finished.
#include "controls/testing/WxTestEnvironment.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/Vector.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

// The output pane's line as the dumped state writes it.
std::string PaneLine(const std::string& text, int kind) {
    return "{\"text\": \"" + text + "\", \"kind\": " + std::to_string(kind) + "}";
}

TEST(AdjustmentStagesProgram, AStageThatDidNotRunSaysSoAndWhy) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-adjustment-stages");
    const fs::path folder = dir / "stages";
    fs::create_directories(folder);
    const fs::path project = folder / "stages.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        doctest::AddRtklibSolution(*doc.GetVector(0));
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    ProgramRun program(dir);
    program.SetTimeLimit(300);
    // The question is answered OK; the 2D stage's box with its default.
    const std::string state = program.Run({"answer ok", "key Ctrl+W", "wait-messages 2", "wait-idle"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string notRun2D = "2D约束网平差.未解算: 在2D网平差里没有2D已知站点";
    const std::string notRun3D = "3D约束网平差.未解算: 在3D网平差里没有3D已知站点";
    EXPECT_NE(state.find("注释:使用最小二乘法进行网平差"), std::string::npos) << "the question was asked\n" << state;
    EXPECT_NE(state.find("{\"text\": \"在2D网平差里没有2D已知站点\""), std::string::npos) << "the box\n" << state;
    EXPECT_NE(state.find(PaneLine(notRun2D, 1)), std::string::npos) << state;
    EXPECT_NE(state.find(PaneLine(notRun3D, 1)), std::string::npos) << state;
    EXPECT_EQ(state.find("2D约束网平差.解算完成"), std::string::npos) << state;
    EXPECT_EQ(state.find("3D约束网平差.解算完成"), std::string::npos) << state;
    EXPECT_NE(state.find(PaneLine("WGS-84下3D无约束网平差.解算完成", 0)), std::string::npos) << state;
    EXPECT_NE(state.find(PaneLine("高程拟合.解算完成", 0)), std::string::npos) << state;
    // Every line of the pane goes to the project log too.
    const std::string log = progtest::ReadText(folder / "stages.log");
    for (const std::string& line : {notRun2D, notRun3D})
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    std::printf("%s\n%s\n", notRun3D.c_str(), notRun2D.c_str());
    fs::remove_all(dir);
}

}  // namespace
