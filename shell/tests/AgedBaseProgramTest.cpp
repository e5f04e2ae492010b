// A rover logging every second against a base that logs every 10 or 30 s,
// solved in the running program as a surveyor does it: the simulator's
// moving rover over its own base thinned to one epoch in ten or thirty, the
// kinematic baseline solved from its row's popup with real input and the
// project saved with Ctrl+S. The run lays base data between the base epochs
// at each rover epoch, so the saved trajectory fixes as the unthinned base
// does: every epoch but the first three (598 of 601), each on the truth.
// Before, the epochs on base data more than 1 s old before the first fix on
// fresh base data floated (593 every 10 s), and every 30 s, where the base
// data were not laid between, those on data more than 20 s old (400).
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "obsio/ObsFile.h"
#include "controls/testing/WxTestEnvironment.h"
#include "model/MyObject.h"
#include "processing/tests/Rinex3Rewrite.h"
#include "processing/tests/SpirentFiles.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

class AgedBaseProgram : public ::testing::TestWithParam<int> {};

TEST_P(AgedBaseProgram, ARoverOverAThinnedBaseFixesAsOverItsWholeBase) {
    const int everyS = GetParam();
    const fs::path data = progtest::SimulatorData();
    if (!fs::exists(data / "Base-static_MO_Spirent.obs")) GTEST_SKIP() << "the simulated kinematic set is missing";
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-aged-base");
    const fs::path base = dir / ("Base-every-" + std::to_string(everyS) + "s.obs");
    ptest::RewriteRinex3File(data / "Base-static_MO_Spirent.obs", base,
                             [everyS](ptest::RinexEpoch& e) { return e.second % everyS == 0; });
    const fs::path project = progtest::MakeKinematicProject(dir, false, 1000, {}, base);
    ASSERT_FALSE(project.empty());

    const fs::path dump = dir / "solved.json";
    const fs::path shot = progtest::ArtefactFolder() / ("aged-base-" + std::to_string(everyS) + "s-solved.png");
    ProgramRun program(dir);
    program.SetTimeLimit(300);
    const std::string state = program.Run(
        {"task " + std::to_string(kObjectTypeBaseline), "select 0",
         progtest::ChoosePopupItem(0, 1, "aged-base-popup")[0], "wait-control cancel enabled",
         "screenshot " + shot.string(), "click cancel",
         "wait-idle", "key Ctrl+S", "wait-command " + std::to_string(cmd::kSave), "dump " + dump.string()},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string(), false));
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    const auto& line = dynamic_cast<const CBaseline&>(*doc.GetBaseline(0));
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    const XYZ basePosition = dynamic_cast<const CObsFile*>(line.GetStartFile())->GetXyz();
    int fixed = 0;
    for (int i = 0; i < line.GetRecordCount(); ++i) fixed += line.GetRecord(i)->GetSolutionType() == kSolutionFix;
    const ptest::LaterFixes later = ptest::CheckLaterFixes(line, basePosition, truth);
    std::printf("base every %d s, saved: %d of %d epochs fixed, from the second minute %d of %d, within %.1f mm "
                "horizontally and %.1f mm vertically of the truth\n",
                everyS, fixed, line.GetRecordCount(), later.fixed, later.later, later.worstH * 1000.0,
                later.worstV * 1000.0);
    EXPECT_EQ(line.GetRecordCount(), 601);
    EXPECT_EQ(fixed, 598);
    EXPECT_EQ(later.fixed, later.later);
    doc.OnCloseDocument();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(ThinnedBase, AgedBaseProgram, ::testing::Values(10, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Every" + std::to_string(info.param) + "s";
                         });

}  // namespace
