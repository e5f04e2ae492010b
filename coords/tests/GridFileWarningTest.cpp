// A conversion on the Stereo grids tells once per session which grid file
// is missing, where it was looked for and which step went without it; with
// the files present it applies them and says nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/ScratchFolder.h"
#include "CoordsTestSupport.h"
#include "coords/GridFileWarning.h"
#include "coords/ProjectionDispatch.h"
#include "coords/StereoGridSample.h"
#include "core/CoordSys.h"

namespace {

using coordstest::kDeg;

void WriteDoubles(std::ofstream& out, const std::vector<double>& values) {
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// A constant grid in the documented layout: header, then `components`
// doubles per node, rows from the y minimum.
void WriteConstantGrid(const std::filesystem::path& path, double xMin, double xMax, double yMin,
                       double yMax, double step, const std::vector<double>& node) {
    std::ofstream out(path, std::ios::binary);
    WriteDoubles(out, {xMin, xMax, yMin, yMax, step, step});
    const long columns = std::lround((xMax - xMin) / step + 1);
    const long rows = std::lround((yMax - yMin) / step + 1);
    for (long i = 0; i < rows * columns; ++i) WriteDoubles(out, node);
}

class GridFileWarningTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = vtest::TestScratchFolder("vestrel-gridwarn");
        ASSERT_FALSE(m_folder.empty());
        m_savedSystem = GetCoordinateSystem();
        m_savedFolder = SetStereoGridFolder(m_folder.string());
        m_savedSink = SetGridFileWarningSink([this](const std::string& line) {
            m_lines.push_back(line);
        });
        InstallProjectionDispatch();
        COORDSYS_PARAM p;
        p.a = p.projectionA = 6378245.0;
        p.f = 1 / 298.3;
        p.projectionType = 12;
        p.northFlag = p.eastFlag = 1;
        p.originLatitude = 46 * kDeg;
        p.centralMeridian = 25 * kDeg;
        p.falseNorthing = p.falseEasting = 500000.0;
        p.scale = 0.99975;
        SetCoordinateSystem(p);
    }
    void TearDown() override {
        SetGridFileWarningSink(m_savedSink);
        SetStereoGridFolder(m_savedFolder);
        SetCoordinateSystem(m_savedSystem);
        std::filesystem::remove_all(m_folder);
    }
    // One conversion forward and back.
    NEH Convert() {
        NEH g;
        g.GeodeticToGrid(45.3 * kDeg, 23.9 * kDeg, 250.0);
        BLH back;
        back.GridToGeodetic(g);
        return g;
    }
    int LinesNaming(const std::string& text) const {
        int n = 0;
        for (const std::string& line : m_lines) n += line.find(text) != std::string::npos;
        return n;
    }

    std::filesystem::path m_folder;
    COORDSYS_PARAM m_savedSystem;
    std::string m_savedFolder;
    GridFileWarningSink m_savedSink;
    std::vector<std::string> m_lines;
};

TEST_F(GridFileWarningTest, EachMissingFileIsReportedOncePerSession) {
    struct Case {
        const char* file;
        const char* step;
    };
    const Case cases[] = {{"EGG97_QGRJ.GRD", "高程改正"},
                          {"ETRS89_KRASOVSCHI42_2DJ.GRD", "格网平移改正"}};
    const NEH first = Convert();
    EXPECT_EQ(first.H, 250.0);
    ASSERT_EQ(m_lines.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(LinesNaming(c.file), 1);
        for (const std::string& line : m_lines) {
            if (line.find(c.file) == std::string::npos) continue;
            EXPECT_NE(line.find(m_folder.string()), std::string::npos) << line;
            EXPECT_NE(line.find(c.step), std::string::npos) << line;
        }
    }
    // The same session converts again (both ways) in silence.
    Convert();
    EXPECT_EQ(m_lines.size(), 2u);
    // A new session (sink installed again) hears of them again.
    SetGridFileWarningSink([this](const std::string& line) { m_lines.push_back(line); });
    Convert();
    EXPECT_EQ(m_lines.size(), 4u);
    // Type 13 wants its own shift file.
    COORDSYS_PARAM p = GetCoordinateSystem();
    p.projectionType = 13;
    SetCoordinateSystem(p);
    Convert();
    EXPECT_EQ(LinesNaming("ETRS89_Stereo30_2DJ.GRD"), 1);
    EXPECT_EQ(m_lines.size(), 5u);
}

TEST_F(GridFileWarningTest, FilesPresentAreAppliedWithoutAWord) {
    const NEH bare = Convert();
    m_lines.clear();
    SetGridFileWarningSink([this](const std::string& line) { m_lines.push_back(line); });
    // Quasi-geoid 30 m over Romania; shift +0.5 m E, −0.25 m N over the grid.
    WriteConstantGrid(m_folder / "EGG97_QGRJ.GRD", 20, 30, 43, 49, 0.5, {30.0});
    WriteConstantGrid(m_folder / "ETRS89_KRASOVSCHI42_2DJ.GRD", 100000, 900000, 100000, 900000,
                      10000, {0.5, -0.25});
    const NEH shifted = Convert();
    EXPECT_TRUE(m_lines.empty());
    EXPECT_NEAR(shifted.H, 220.0, 1e-9);
    EXPECT_NEAR(shifted.E - bare.E, 0.5, 1e-9);
    EXPECT_NEAR(shifted.N - bare.N, -0.25, 1e-9);
    BLH back;
    back.GridToGeodetic(shifted);
    EXPECT_LT(coordstest::GroundDistanceM(back.B, back.L, 45.3 * kDeg, 23.9 * kDeg), 1e-3);
    EXPECT_NEAR(back.H, 250.0, 1e-9);
    EXPECT_TRUE(m_lines.empty());
}

TEST(GridFileWarningSink, NoSinkDropsTheWarning) {
    const GridFileWarningSink saved = SetGridFileWarningSink(nullptr);
    ReportMissingGridFile("/nowhere/EGG97_QGRJ.GRD", "step");
    std::vector<std::string> lines;
    SetGridFileWarningSink([&lines](const std::string& line) { lines.push_back(line); });
    ReportMissingGridFile("/nowhere/EGG97_QGRJ.GRD", "step");
    EXPECT_EQ(lines.size(), 1u);
    SetGridFileWarningSink(saved);
}

}  // namespace
