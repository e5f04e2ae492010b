// A RINEX header whose approximate position cannot be a receiver's (no
// number, or far from the Earth's surface) is taken as no position: the
// import positions the file from its epochs and says so, offers no project
// meridian from the header, and the pair forms its vector and solves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "obsio/FileRinex.h"
#include "obsio/ObsFile.h"
#include "processing/Geodetic.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// 0759's own header position (m, ECEF), which each case replaces.
constexpr double k0759[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
// Must match the station file's header byte for byte, since the test searches for it and puts each
// case's line in its place.
constexpr const char* kApproxLine =
    " -3976219.5082  3382372.5671  3652512.9849                  APPROX POSITION XYZ";
// The length of the peer's fixed vector 0759-3040 (rnx2rtkp, 30 s, 15 degrees).
const double kPeerLength = std::sqrt(2022.7700 * 2022.7700 + 468.6281 * 468.6281 + 2610.2897 * 2610.2897);

std::string ApproxLine(const char* x, const char* y, const char* z) {
    char line[81];
    // Three right-aligned 14-column fields and 18 blanks make 60 columns, so the label starts at
    // column 61. The values stay text, so NaN and 1.0E+30 reach the header exactly as written. A
    // value longer than 14 characters would push the label out of place.
    std::snprintf(line, sizeof line, "%14s%14s%14s%18s%s", x, y, z, "", "APPROX POSITION XYZ");
    return line;
}

TEST_F(ScenarioTest, AnApproxPositionThatIsNoReceiversIsReplacedBySinglePointPositioning) {
    struct Case {
        const char* what;
        const char* x;
        const char* y;
        const char* z;
        bool solve;
    };
    // The last two are 0759's own position scaled by 2 and by 1.05: 5% of a 6371 km radius is
    // about 319 km. Only the first case goes on to solve the vector.
    const Case cases[] = {
        {"1e30: the header lands at 45 E, 1.7e30 m up", "1.0E+30", "1.0E+30", "1.0E+30", true},
        {"not a number", "NaN", "NaN", "NaN", false},
        {"twice the Earth's radius", "-7952439.0164", "6764745.1342", "7305025.9698", false},
        {"319 km above the station", "-4175030.4836", "3551491.1955", "3835138.6341", false},
    };
    const std::string rinex = ReadFile(Pair("07590920.05o"));
    ASSERT_NE(rinex.find(kApproxLine), std::string::npos);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case lets the file keep its name, with its navigation file beside it.
        const fs::path data = m_root / ("data" + std::to_string(n++));
        const fs::path path = data / "07590920.05o";
        std::string text = rinex;
        text.replace(text.find(kApproxLine), std::string(kApproxLine).size(), ApproxLine(c.x, c.y, c.z));
        WriteFile(path, text);
        WriteFile(data / "07590920.05n", ReadFile(Pair("07590920.05n")));

        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, data / "p.vtj");
        RecordingProgress progress;
        // Drops whatever creating the project reported, so the check for a meridian offer sees the
        // import's messages alone.
        m_messages.clear();
        Import(doc, {path.string(), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetObsFileCount(), 2);
        CObsFile* file = doc.FindObsFileByName(path.string());
        ASSERT_NE(file, nullptr);
        const XYZ p = file->GetXyz();
        // A NaN left in the position fails here too, because NaN < 30.0 is false.
        EXPECT_LT(std::hypot(p.X - k0759[0], p.Y - k0759[1], p.Z - k0759[2]), 30.0) << "the single point position";

        const std::string said = path.string() + ": APPROX POSITION XYZ (" + c.x + " " + c.y + " " + c.z + ") " +
                                 kNoReceiverPositionText;
        int lines = 0;
        // The whole line must match, and exactly once, so a repeated notice fails as well.
        for (const auto& [kind, line] : listener.lines) lines += kind == 1 && line == said;
        EXPECT_EQ(lines, 1) << said;
        for (const std::string& m : m_messages) EXPECT_EQ(m.find("中央子午线"), std::string::npos) << m;
        EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "139:00:00.00000E");

        ASSERT_EQ(doc.GetVectorCount(), 1);
        if (c.solve) {
            // The interval and mask of the peer's solution, so that the two lengths, about 3335.39
            // m, can be compared to 1 cm.
            doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
            doc.GetBlProcessConfig()->elevationMaskDeg = 15;
            doc.OnProcessStatic();
            VectorSolution s;
            int type = -1;
            ASSERT_TRUE(doc.GetVector(0)->GetResultRowEx(type, s));
            EXPECT_NEAR(std::hypot(s.dX, s.dY, s.dZ), kPeerLength, 0.01);
        }
        // The listener is declared after the document and so destroyed before it; it is detached
        // first.
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

}  // namespace
