// A rover epoch that keeps five satellites of three systems has six
// unknowns for its single point (three coordinates, a clock per system) and
// no position; the kinematic driver leaves it out of the run, as it leaves
// out every rover epoch without a single point (its receiver clock unknown).
// The library's double differences need no receiver clock, so the rule was
// measured for what it might cost: the real 1.2 m pair (GPS, GLONASS,
// Galileo and BDS at 1 s, kinematic, project defaults) with rover epochs
// cut down to five satellites of three systems, at 14 seconds 20 s apart,
// a run of 10 seconds and every other second from the 30th (135 epochs).
// Sent to the library, none of those epochs is solved, with the receiver
// clock left in (the rover's 0.27 ms, 80 km) or with the clock of the
// last single point drifted by the rate of the two before (-113 ns/s):
// the library's carrier step (the position's change and one clock change)
// finds three or four of the five satellites usable, no check of its four
// unknowns (E0531), at that epoch and at the next, which steps from it;
// its filter starts again, and its code solution, a clock per system, has
// six unknowns for five satellites (E0510). With the neighbours' clock two
// of the 14 came out float (0.16 to 0.33 m off; none where GLONASS
// stands for BDS), none fixed. Sent, the 14 cost 28 fixes (269 of the
// whole pair's 297) and every other second cost 270 (27 fixed); left
// out, each costs itself alone (283 and 162 fixed) and every other epoch
// keeps its solution as in the whole run. The library as it stood before
// the rule came in did the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"

namespace {

// The pair's first epoch, 08:20:00 GPS time.
constexpr double kFirstEpochS = 116400.0;
constexpr double kFewSatFixedWithinM = 0.03;

struct Trajectory {
    std::map<int, int> types;   // seconds into the run -> solution type
    int fixed = 0;
    double worstFixedM = 0.0;   // 3D, from the static answer
};

// The pair solved with the rover's epochs at `seconds` cut down to the
// satellites `kept`.
Trajectory Solve(const std::vector<std::string>& kept, const std::set<int>& seconds) {
    const std::filesystem::path folder = vtest::TestScratchFolder("few-satellites");
    ptest::RewriteRinex3File(ptest::PairDir() / "rover.obs", folder / "rover.obs", [&](ptest::RinexEpoch& e) {
        if (seconds.count(e.second) == 0) return true;
        std::erase_if(e.sats, [&](const ptest::ObsLine& s) {
            return std::find(kept.begin(), kept.end(), s.Sat()) == kept.end();
        });
        return true;
    });
    ptest::QuietRun run;
    EXPECT_TRUE(ptest::OpenPairFile(run.base, "base.obs"));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, folder / "rover.obs", {ptest::PairDir() / "base.nav"}));
    XYZ answer;
    EXPECT_TRUE(ptest::PeerStaticBaseline(answer));
    run.settings.sampleIntervalMs = 1000;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    Trajectory t;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        t.types[static_cast<int>(std::lround(r.GetTime() - kFirstEpochS))] = r.GetSolutionType();
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++t.fixed;
        const XYZ d = r.GetVector() - answer;
        t.worstFixedM = std::max(t.worstFixedM, std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z));
    }
    return t;
}

std::set<int> Every(int first, int last, int step) {
    std::set<int> seconds;
    for (int s = first; s <= last; s += step) seconds.insert(s);
    return seconds;
}

TEST(KinematicFewSatelliteEpoch, AnEpochWithoutASinglePointCostsOnlyItself) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const Trajectory whole = Solve({}, {});
    ASSERT_EQ(whole.types.size(), 301u);
    std::printf("whole pair: %zu epochs, %d fixed, worst fixed %.1f mm\n", whole.types.size(), whole.fixed,
                whole.worstFixedM * 1000.0);

    struct Places {
        const char* name;
        std::set<int> seconds;
    };
    const Places places[] = {
        {"14 seconds 20 s apart", Every(30, 290, 20)},
        {"a run of 10 seconds", Every(150, 159, 1)},
        {"every other second from the 30th", Every(30, 298, 2)},
    };
    // Two GPS, two Galileo and one BDS; three GPS; GLONASS for BDS.
    const std::vector<std::vector<std::string>> satelliteSets = {
        {"G13", "G15", "E12", "E10", "C27"},
        {"G13", "G15", "G05", "E12", "C27"},
        {"G13", "G15", "E12", "E10", "R01"},
    };
    for (const std::vector<std::string>& kept : satelliteSets) {
        for (const Places& p : places) {
            std::string name = p.name;
            for (const std::string& sat : kept) name += " " + sat;
            SCOPED_TRACE(name);
            const Trajectory t = Solve(kept, p.seconds);
            int changed = 0;
            for (const auto& [second, type] : whole.types) {
                const auto it = t.types.find(second);
                if (p.seconds.count(second)) {
                    EXPECT_TRUE(it == t.types.end()) << "a five-satellite epoch at " << second << " s";
                } else if (it == t.types.end() || it->second != type) {
                    ++changed;
                }
            }
            EXPECT_EQ(changed, 0) << "epochs whose solution the cut-down epochs changed";
            EXPECT_EQ(t.fixed, whole.fixed - static_cast<int>(p.seconds.size()));
            EXPECT_LT(t.worstFixedM, kFewSatFixedWithinM);
            std::printf("%s: %zu epochs cut down, %zu of 301 epochs, %d fixed, worst fixed %.1f mm\n", name.c_str(),
                        p.seconds.size(), t.types.size(), t.fixed, t.worstFixedM * 1000.0);
        }
    }
}

}  // namespace
