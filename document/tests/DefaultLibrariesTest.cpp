// The library files that ship with the program: found with an empty user
// folder, and a project made from the default template has a coordinate
// system.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/ScratchFolder.h"
#include "core/CoordSys.h"
#include "document/DatumLib.h"
#include "document/LibraryFiles.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/TimeSystemSupport.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's life and puts back what was
// there (or its absence).
class ScopedEnv {
public:
    // The old value is copied into m_old before setenv runs, because the pointer from getenv may
    // not survive a change to the environment.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = ::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty m_old means the variable was not set at all, so it is removed; one that was set
        // to "" is put back as "".
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time when it was destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // below do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Points the program's data and config folders into a scratch folder, and saves the process-wide
// state a test may change so that TearDown can put it back.
class DefaultLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = vtest::TestScratchFolder("vestrel-defaults");
        ASSERT_FALSE(m_root.empty());
        fs::create_directories(m_root / "data");
        fs::create_directories(m_root / "project");
        // Set before a test calls ProgramLibraryFolders, whose user folder is expected to be this
        // one. The optional delays construction until m_root is known.
        m_data.emplace("VESTREL_DATA_DIR", (m_root / "data").string());
        m_config.emplace("VESTREL_CONFIG_DIR", (m_root / "config").string());
        m_previousTime = doctest::CurrentTimeState();
        m_previousCoordSys = GetCoordinateSystem();
        // Records each message and answers Cancel, so a test can assert that none was shown. The
        // lambda captures this, so TearDown must replace it before the fixture goes.
        m_previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            return platform::kMessageBoxCancel;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_previousHandler);
        SetCoordinateSystem(m_previousCoordSys);
        doctest::RestoreTimeState(m_previousTime);
        // The log is closed and the project folder cleared before the scratch tree is deleted.
        CloseProjectLog();
        SetProjectFolder("");
        m_config.reset();
        m_data.reset();
        // With an error_code, remove_all reports a failed delete there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
    std::optional<ScopedEnv> m_data, m_config;
    doctest::TimeState m_previousTime;
    COORDSYS_PARAM m_previousCoordSys{};
    platform::MessageBoxHandler m_previousHandler;
    std::vector<std::string> m_messages;
};

TEST_F(DefaultLibrariesTest, AnEmptyUserFolderReadsTheShippedDefaults) {
    const LibraryFolders folders = ProgramLibraryFolders();
    EXPECT_EQ(folders.user, m_root / "data");
    for (const char* name : {kDatumLibFileName, kProjectTemplateFileName}) {
        EXPECT_EQ(folders.ReadPath(name), folders.defaults / name) << name;
        EXPECT_TRUE(fs::is_regular_file(folders.defaults / name)) << folders.defaults / name;
    }

    CDatumLib datums(folders);
    CProjectTemplate templates(folders);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    TORVIN_DATUM query;
    query.name = "WGS-84";
    TORVIN_DATUM wgs84;
    ASSERT_TRUE(datums.GetDatum(query, wgs84));
    EXPECT_EQ(wgs84.ellipsoidName.Str(), "WGS-84");
    EXPECT_DOUBLE_EQ(wgs84.semiMajorAxis, 6378137.0);
    EXPECT_DOUBLE_EQ(wgs84.inverseFlattening, 298.257223563);

    // Every shipped template names a coordinate system the shipped library has.
    std::string name;
    ASSERT_TRUE(templates.GetFirstName(name));
    // GetFirstName has already filled name, so the body runs before the first GetNextName;
    // GetDatumName is read for the template the walk stands on.
    for (bool more = true; more; more = templates.GetNextName(name)) {
        TORVIN_DATUM named;
        query.name = templates.GetDatumName();
        EXPECT_TRUE(datums.GetDatum(query, named)) << name << " names " << templates.GetDatumName();
    }
    // Reading the defaults writes nothing into the user's folder.
    EXPECT_TRUE(fs::is_empty(m_root / "data"));
}

TEST_F(DefaultLibrariesTest, ANewProjectFromTheDefaultTemplateHasACoordinateSystem) {
    const LibraryFolders folders = ProgramLibraryFolders();
    CDatumLib datums(folders);
    CProjectTemplate templates(folders);
    std::string name;
    ASSERT_TRUE(templates.GetFirstName(name));

    // Declared after both libraries, so it is destroyed before the objects whose addresses it
    // receives.
    CVestrelDoc doc;
    doc.SetLibraries(&templates, &datums, nullptr);
    ASSERT_TRUE(doc.OnOpenDocument((m_root / "project" / "p.vtj").string(), true));
    ASSERT_TRUE(doc.ApplyProjectTemplate(name, templates, datums));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().name.Str(), "WGS-84");
    const COORDSYS_PARAM local = doc.GetGeodetic()->GetLocalCoordSys();
    EXPECT_DOUBLE_EQ(local.a, 6378137.0);
    // The flattening is inverted to compare with 298.257223563; the tolerance allows for rounding
    // in the reciprocal.
    EXPECT_NEAR(1.0 / local.f, 298.257223563, 1e-9);
    TORVIN_DATUM current;
    ASSERT_TRUE(datums.GetCurrent(current));
    EXPECT_EQ(current.name.Str(), "WGS-84");
    // Applying the template also sets the shared leap seconds, which is why the fixture saves the
    // time state.
    EXPECT_EQ(doctest::CurrentTimeState().leapSeconds, templates.GetLeapSeconds());
}

}  // namespace
