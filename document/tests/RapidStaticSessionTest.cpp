// Rapid-static sessions of a surveyor: the GEONET pair cut by the program's
// own cut into 5 and 10 minute pieces, each pair of pieces imported into a
// project of its own and processed by the document's command with the
// settings a new project has, the automatic strategy among them. Every
// session the peer fixes right must come out fixed where the whole hour
// puts the rover; a session that ends float says why in the output pane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "document/tests/GeonetSessionSupport.h"

namespace fs = std::filesystem;

namespace {

using doctest::SessionOutcome;

struct Session {
    int pieces;   // the hour cut into this many pieces of equal epoch count
    int piece;    // the session: piece 1 starts at the hour's first epoch
    bool fixed;   // fixed where the hour puts the rover, else float
    const char* minutes;
};

class RapidStaticSessionTest : public doctest::GeonetSessionTest {};

bool SaysWhyFloat(const SessionOutcome& o) {
    for (const std::string& line : o.output)
        if (line.find("基线按浮动解输出") != std::string::npos) return true;
    return false;
}

TEST_F(RapidStaticSessionTest, EachSessionThePeerFixesIsFixedWhereTheHourPutsTheRover) {
    // RTKLIB (rnx2rtkp -p 3 -f 2 -m 10 -sys G on the same pieces) fixes
    // every session but minutes 20 to 30 within 8 mm of the hour. Minutes
    // 50 to 60 hold five satellites above the 20 degrees the solver takes
    // at least: the peer itself puts the rover 21 mm off with those, and
    // with their integers the rover's epochs scatter beyond the series'
    // limit, so the session stays float and says so.
    const Session sessions[] = {
        {12, 1, true, "0-5"},    {12, 2, true, "5-10"},   {6, 1, true, "0-10"},   {6, 2, true, "10-20"},
        {6, 3, true, "20-30"},   {6, 4, true, "30-40"},   {6, 5, true, "40-50"},  {6, 6, false, "50-60"},
    };
    const fs::path fives = CutPair(12), tens = CutPair(6);
    for (const Session& s : sessions) {
        const fs::path& folder = s.pieces == 12 ? fives : tens;
        const SessionOutcome o = Process(folder.filename().string() + "_" + std::to_string(s.piece), PiecesOf(folder, s.piece));
        const std::string name = std::string("minutes ") + s.minutes;
        ASSERT_EQ(o.vectors, 1) << name;
        std::printf("%-12s type %d ratio %5.1f  dN %7.4f dE %7.4f dU %7.4f\n", name.c_str(), o.type, o.ratio, o.neu.X,
                    o.neu.Y, o.neu.Z);
        if (!s.fixed) {
            EXPECT_EQ(o.type, 3) << name;
            EXPECT_TRUE(SaysWhyFloat(o)) << name;
            // Fast static did no better: the vector is the automatic
            // strategy's own float again, report and residuals with it.
            EXPECT_EQ(o.reportStrategy, kStrategyIonosphereParam) << name;
            EXPECT_GT(o.residualRecords, 0) << name;
            continue;
        }
        EXPECT_EQ(o.type, 5) << name;
        EXPECT_LE(std::hypot(o.neu.X, o.neu.Y), 0.005) << name << " ratio " << o.ratio;
        EXPECT_LE(std::fabs(o.neu.Z), 0.010) << name << " ratio " << o.ratio;
    }
}

}  // namespace
