// A project on the Stereo 70 grid whose national grid files are missing
// tells so once, as a warning in the output and in the project's log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "coords/StereoGridSample.h"
#include "core/CoordSys.h"
#include "document/tests/ScenarioFixture.h"

namespace {

using doctest::RecordingListener;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

constexpr double kDeg = 3.141592653589793 / 180;

TEST_F(ScenarioTest, AStereoSeventyProjectLogsEachMissingGridFileOnce) {
    const COORDSYS_PARAM previousSystem = GetCoordinateSystem();
    const fs::path gridFolder = m_root / "grids";
    fs::create_directories(gridFolder);
    const std::string previousFolder = SetStereoGridFolder(gridFolder.string());
    TORVIN_DATUM stereo;
    stereo.name = "Stereo 70";
    stereo.ellipsoidName = "Krassowsky";
    stereo.semiMajorAxis = 6378245.0;
    stereo.inverseFlattening = 298.3;
    stereo.projectionType = 12;
    stereo.originLatitudeText = "46:00:00.00000N";
    stereo.centralMeridianText = "25:00:00.00000E";
    stereo.scale = 0.99975;
    stereo.falseNorthing = stereo.falseEasting = 500000.0;
    m_datums->AddAndSave(stereo);
    ASSERT_TRUE(m_templates->Add("STEREO", "Trimble", "Stereo 70", doctest::kGps, 900, 14, 30000,
                                 10, 100, 5, 0, 5.0, 1.0, 0, 0));
    {
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        const fs::path path = m_project / "stereo.vtj";
        ASSERT_TRUE(doc.OnOpenDocument(path.string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate("STEREO", *m_templates, *m_datums));
        ASSERT_EQ(GetCoordinateSystem().projectionType, 12);
        for (int round = 0; round < 2; ++round) {
            NEH grid;
            grid.GeodeticToGrid(45.3 * kDeg, 23.9 * kDeg, 250.0);
        }
        EXPECT_EQ(listener.CountKind(1), 2);
        doc.SetListener(nullptr);
        CloseProjectLog();
        std::ifstream in(m_project / "stereo.log");
        std::stringstream log;
        log << in.rdbuf();
        for (const char* file : {"EGG97_QGRJ.GRD", "ETRS89_KRASOVSCHI42_2DJ.GRD"}) {
            SCOPED_TRACE(file);
            const std::string text = log.str();
            const size_t at = text.find(file);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(file, at + 1), std::string::npos);
            const size_t lineEnd = text.find('\n', at);
            EXPECT_NE(text.substr(at, lineEnd - at).find(gridFolder.string()), std::string::npos);
        }
    }
    SetStereoGridFolder(previousFolder);
    SetCoordinateSystem(previousSystem);
}

}  // namespace
