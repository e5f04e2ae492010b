// The output pane's network page in the real program: a vector made current
// is sketched with its loops (the document searches them on the first
// sketch), any other object gets the hint; both kept as screenshots.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

class NetworkWndTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-network"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

bool HasLoopText(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".isc") return true;
    return false;
}

TEST_F(NetworkWndTest, TheNetworkPageSketchesTheCurrentVectorAndHintsForAStation) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "network.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    ASSERT_FALSE(HasLoopText(folder));

    const fs::path shots = progtest::ArtefactFolder();
    const fs::path hinted = m_dir / "hinted.json";
    const fs::path sketched = m_dir / "sketched.json";
    // One run per picture: each shows the page as the program first paints it.
    ProgramRun program(m_dir);
    std::string final = program.Run({"current station 0", "output-page 3", "wait-idle",
                                      "screenshot " + (shots / "network-hint.png").string(), "dump " + hinted.string()},
                                     {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    EXPECT_FALSE(HasLoopText(folder)) << "the hint searches nothing";
    final = program.Run({"current vector 0", "output-page 3", "wait-idle",
                         "screenshot " + (shots / "network-page.png").string(), "dump " + sketched.string()},
                        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;

    EXPECT_NE(ReadText(hinted).find("\"outputPage\": 3"), std::string::npos) << ReadText(hinted);
    EXPECT_NE(ReadText(sketched).find("\"outputPage\": 3"), std::string::npos);
    // The sketch of a vector in a project without loops had the document
    // search them, which leaves the loop text beside the project.
    EXPECT_TRUE(HasLoopText(folder));
    for (const char* shot : {"network-hint.png", "network-page.png"}) {
        ASSERT_TRUE(fs::exists(shots / shot)) << shot;
        EXPECT_GT(fs::file_size(shots / shot), 0u) << shot;
    }
}

}  // namespace
