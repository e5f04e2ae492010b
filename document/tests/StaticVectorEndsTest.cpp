// One static vector from either end: the program starts a vector at the
// file whose name sorts last, so the GEONET sessions cut by the program's
// own cut are solved from 3040 as the cut names them and from 0759 once the
// same pieces are named rover_* (0759) and base_* (3040). Both are the same
// epochs and the same double differences: each session must end with the
// same solution type both ways, and a fixed vector within 1 cm of the other
// direction's. The automatic strategy solves the 20 minute sessions with
// the first carrier, the shorter ones with both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "document/tests/GeonetSessionSupport.h"

namespace fs = std::filesystem;

namespace {

using doctest::SessionOutcome;

constexpr int kTypeFixed = 5;
constexpr double kSameVectorM = 0.01;

class StaticVectorEndsTest : public doctest::GeonetSessionTest {
protected:
    // The session's pieces under names that make 0759 the start: copies,
    // with their navigation files, in a folder of their own.
    std::vector<fs::path> NamedFrom0759(const fs::path& folder, int piece) {
        const fs::path renamed = m_root / (folder.filename().string() + "_from0759_" + std::to_string(piece));
        fs::create_directories(renamed);
        const std::string number = "_" + std::to_string(piece);
        const struct {
            const char* station;
            const char* name;
        } names[] = {{"07590920", "rover"}, {"30400920", "base"}};
        std::vector<fs::path> files;
        for (const auto& n : names) {
            for (const char* ext : {".05o", ".05n"})
                fs::copy_file(folder / (n.station + number + ext), renamed / (n.name + number + ext));
            files.push_back(renamed / (n.name + number + ".05o"));
        }
        return files;
    }
};

double Apart(const SessionOutcome& a, const SessionOutcome& b) {
    return std::sqrt((a.vector.X - b.vector.X) * (a.vector.X - b.vector.X) +
                     (a.vector.Y - b.vector.Y) * (a.vector.Y - b.vector.Y) +
                     (a.vector.Z - b.vector.Z) * (a.vector.Z - b.vector.Z));
}

TEST_F(StaticVectorEndsTest, EverySessionEndsAlikeFromBothEnds) {
    struct Cut {
        int pieces;
        int minutesEach;
        fs::path folder;
    };
    std::vector<Cut> cuts = {{3, 20, CutPair(3)}, {6, 10, CutPair(6)}, {12, 5, CutPair(12)}};
    for (const Cut& cut : cuts) {
        for (int piece = 1; piece <= cut.pieces; ++piece) {
            const std::string tag = std::to_string(cut.pieces) + "_" + std::to_string(piece);
            const std::string name = std::to_string(cut.pieces) + " pieces, minutes " +
                                     std::to_string((piece - 1) * cut.minutesEach) + "-" +
                                     std::to_string(piece * cut.minutesEach);
            const SessionOutcome from3040 = Process("a" + tag, PiecesOf(cut.folder, piece));
            const SessionOutcome from0759 = Process("b" + tag, NamedFrom0759(cut.folder, piece));
            ASSERT_EQ(from3040.vectors, 1) << name;
            ASSERT_EQ(from0759.vectors, 1) << name;
            ASSERT_EQ(from3040.start, "3040") << name;
            ASSERT_EQ(from0759.start, "0759") << name;
            const double apart = Apart(from3040, from0759);
            std::printf("%-26s 3040->0759 type %d ratio %5.1f | 0759->3040 type %d ratio %5.1f | %6.1f mm apart\n",
                        name.c_str(), from3040.type, from3040.ratio, from0759.type, from0759.ratio, apart * 1000.0);
            EXPECT_EQ(from3040.type, from0759.type) << name;
            if (from3040.type == kTypeFixed && from0759.type == kTypeFixed) {
                EXPECT_LE(apart, kSameVectorM) << name;
            }
            // The session both the peer and the hour's integers fix.
            if (cut.pieces == 6 && piece == 5) {
                EXPECT_EQ(from3040.type, kTypeFixed) << name;
                EXPECT_EQ(from0759.type, kTypeFixed) << name;
            }
        }
    }
}

}  // namespace
