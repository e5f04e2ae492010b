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

// A fixture with the Stereo 70 template whose grid files are missing; the
// grid folder and the coordinate system go back at its end.
class StereoProjectTest : public ScenarioTest {
protected:
    void SetUp() override {
        m_previousSystem = GetCoordinateSystem();
        ScenarioTest::SetUp();
        const fs::path gridFolder = m_root / "grids";
        fs::create_directories(gridFolder);
        m_previousFolder = SetStereoGridFolder(gridFolder.string());
        m_gridFolder = gridFolder;
        if (IsSkipped()) return;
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
    }
    void TearDown() override {
        SetStereoGridFolder(m_previousFolder);
        SetCoordinateSystem(m_previousSystem);
        ScenarioTest::TearDown();
    }

    // A new Stereo 70 project at the path, telling the listener.
    void OpenStereo(CVestrelDoc& doc, RecordingListener& listener, const std::string& name) {
        doc.SetListener(&listener);
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        ASSERT_TRUE(doc.OnOpenDocument((m_project / name).string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate("STEREO", *m_templates, *m_datums));
        ASSERT_EQ(GetCoordinateSystem().projectionType, 12);
    }
    static void ConvertTwice() {
        for (int round = 0; round < 2; ++round) {
            NEH grid;
            grid.GeodeticToGrid(45.3 * kDeg, 23.9 * kDeg, 250.0);
        }
    }

    COORDSYS_PARAM m_previousSystem;
    fs::path m_gridFolder;
    std::string m_previousFolder;
};

TEST_F(StereoProjectTest, AStereoSeventyProjectLogsEachMissingGridFileOnce) {
    CVestrelDoc doc;
    RecordingListener listener;
    OpenStereo(doc, listener, "stereo.vtj");
    ConvertTwice();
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
        EXPECT_NE(text.substr(at, lineEnd - at).find(m_gridFolder.string()), std::string::npos);
    }
}

// Opening a project while another is open: the old one goes after the new
// one took the warnings, and must not take them away with it.
TEST_F(StereoProjectTest, TheProjectOpenedWhileAnotherIsOpenKeepsTheWarnings) {
    RecordingListener oldListener, newListener;
    auto old = std::make_unique<CVestrelDoc>();
    OpenStereo(*old, oldListener, "old.vtj");
    CVestrelDoc opened;
    OpenStereo(opened, newListener, "new.vtj");
    old.reset();
    ConvertTwice();
    EXPECT_EQ(newListener.CountKind(1), 2);
    EXPECT_EQ(oldListener.CountKind(1), 0);
    opened.SetListener(nullptr);
}

// A project that could not be opened gives the warnings back to the open one.
TEST_F(StereoProjectTest, TheOpenProjectKeepsTheWarningsAfterARefusedOpen) {
    CVestrelDoc open;
    RecordingListener listener, refusedListener;
    OpenStereo(open, listener, "open.vtj");
    {
        CVestrelDoc refused;
        refused.SetListener(&refusedListener);
        std::ofstream(m_project / "damaged.vtj") << "no project";
        ASSERT_FALSE(refused.OnOpenDocument((m_project / "damaged.vtj").string()));
        refused.SetListener(nullptr);
    }
    ConvertTwice();
    EXPECT_EQ(listener.CountKind(1), 2);
    EXPECT_EQ(refusedListener.CountKind(1), 0);
    open.SetListener(nullptr);
}

}  // namespace
