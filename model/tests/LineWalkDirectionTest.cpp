// The common-epoch walk of a line, from either end and for both kinds of
// line: every instant both files hold is paired, the first and the last
// included, whether the receivers tag the same instants alike or a few
// milliseconds apart (the GEONET pair: 3040 at :59.997, 0759 at :00.003),
// whichever file starts or ends first. A file faster than 40 Hz holds
// several epochs within the tolerance of one instant: the exact one, or
// else the nearest, is the instant's.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "model/Baseline.h"
#include "model/Vector.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = 1316;

// One file's epochs: seconds from..to every step ms, each tagged offsetMs
// off its instant.
struct Epochs {
    double fromS;
    double toS;
    int stepMs;
    int offsetMs;
};

void Fill(MemoryLineEndFile& file, const Epochs& e) {
    const int n = static_cast<int>(std::lround((e.toS - e.fromS) * 1000.0)) / e.stepMs;
    for (int k = 0; k <= n; ++k) file.AddEpoch(kWeek, e.fromS + (k * e.stepMs + e.offsetMs) / 1000.0, {5, 12, 38});
    file.Scan();
}

int64_t Ms(double second) { return std::llround(second * 1000.0); }

struct Pairing {
    int64_t instantMs;  // the end epoch's time, ms of week
    int64_t apartMs;    // start epoch's time minus the end epoch's
};

// The pairs a line of the kind walks from `start` to `end` at the interval.
std::vector<Pairing> Walk(bool vector, MemoryLineEndFile& start, MemoryLineEndFile& end, int intervalMs) {
    std::unique_ptr<CMyLine> line;
    if (vector) line = std::make_unique<CVector>();
    else line = std::make_unique<CBaseline>();
    EXPECT_TRUE(line->Attach(&start, &end, 0, 100, nullptr));
    std::vector<Pairing> pairs;
    auto a = std::make_unique<tag_StaticEpoch>();
    auto b = std::make_unique<tag_StaticEpoch>();
    for (bool ok = line->FirstCommonEpoch(intervalMs, *a, *b); ok; ok = line->NextCommonEpoch(*a, *b))
        pairs.push_back({Ms(b->secondOfWeek), Ms(a->secondOfWeek) - Ms(b->secondOfWeek)});
    return pairs;
}

// The instants (ms, on the step's grid) both files hold.
std::vector<int64_t> CommonInstants(const Epochs& a, const Epochs& b, int stepMs) {
    std::vector<int64_t> common;
    for (int64_t t = std::max(Ms(a.fromS), Ms(b.fromS)); t <= std::min(Ms(a.toS), Ms(b.toS)); t += stepMs)
        common.push_back(t);
    return common;
}

struct EndsCase {
    const char* name;
    Epochs first;
    Epochs second;
};

void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }

class LineWalkEnds : public ::testing::TestWithParam<EndsCase> {};

// Both directions, both kinds of line: the same instants, each paired with
// the other file's epoch of that instant.
TEST_P(LineWalkEnds, EveryCommonInstantIsPairedFromEitherEnd) {
    const EndsCase& c = GetParam();
    const std::vector<int64_t> common = CommonInstants(c.first, c.second, 30000);
    ASSERT_FALSE(common.empty());
    for (const bool vector : {true, false}) {
        for (const bool fromFirst : {true, false}) {
            MemoryLineEndFile a("a", "A"), b("b", "B");
            Fill(a, fromFirst ? c.first : c.second);
            Fill(b, fromFirst ? c.second : c.first);
            const std::vector<Pairing> pairs = Walk(vector, a, b, 30000);
            const std::string how = std::string(vector ? "vector" : "baseline") + (fromFirst ? " from the first" : " from the second");
            ASSERT_EQ(pairs.size(), common.size()) << how;
            const int endOffset = (fromFirst ? c.second : c.first).offsetMs;
            const int startOffset = (fromFirst ? c.first : c.second).offsetMs;
            for (size_t i = 0; i < pairs.size(); ++i) {
                EXPECT_EQ(pairs[i].instantMs, common[i] + endOffset) << how << ", pair " << i;
                EXPECT_EQ(pairs[i].apartMs, startOffset - endOffset) << how << ", pair " << i;
            }
        }
    }
}

// The hour's first ten minutes at 30 s, 600 s to 900 s of the week.
INSTANTIATE_TEST_SUITE_P(
    Files, LineWalkEnds,
    ::testing::Values(EndsCase{"tagged alike", {600, 900, 30000, 0}, {600, 900, 30000, 0}},
                      EndsCase{"3 ms early and 3 ms late", {600, 900, 30000, -3}, {600, 900, 30000, 3}},
                      EndsCase{"12 ms early and 12 ms late", {600, 900, 30000, -12}, {600, 900, 30000, 12}},
                      EndsCase{"the first holds the second's span and more", {540, 960, 30000, 0}, {600, 900, 30000, 0}},
                      EndsCase{"the first begins before, ends early", {540, 810, 30000, 5}, {600, 900, 30000, -5}},
                      EndsCase{"the first begins late, ends after", {690, 990, 30000, -5}, {600, 900, 30000, 5}},
                      EndsCase{"one instant in common, at the first's end", {300, 600, 30000, 4}, {600, 900, 30000, 0}},
                      EndsCase{"one instant in common, at the first's start", {900, 1200, 30000, -4}, {600, 900, 30000, 0}},
                      EndsCase{"a file of one epoch", {750, 750, 30000, 2}, {600, 900, 30000, 0}}),
    [](const ::testing::TestParamInfo<EndsCase>& info) { return "Case" + std::to_string(info.index); });

// Epochs of another instant, even 26 ms off, are never paired.
TEST(LineWalkEnds, EpochsBeyondTheToleranceAreNotTheSameInstant) {
    for (const bool vector : {true, false}) {
        MemoryLineEndFile a("a", "A"), b("b", "B");
        Fill(a, {600, 900, 30000, 26});
        Fill(b, {600, 900, 30000, 0});
        const std::vector<Pairing> pairs = Walk(vector, a, b, 30000);
        if (vector) {
            EXPECT_TRUE(pairs.empty());
        } else {
            // The baseline pairs each rover epoch with the base epoch before
            // it: the first has none, the last the base's 870 s.
            ASSERT_EQ(pairs.size(), 10u);
            EXPECT_EQ(pairs.back().apartMs, -30000 + 26);
        }
    }
}

struct FastCase {
    const char* name;
    Epochs start;
    Epochs end;
    int intervalMs;
    int pairs;       // expected count
    int apartMs;     // the start epoch's time minus the end epoch's, each pair
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

class FastFileWalk : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastFileWalk, PairsTheExactOrElseTheNearestEpochOfTheInstant) {
    const FastCase& c = GetParam();
    for (const bool vector : {true, false}) {
        MemoryLineEndFile a("a", "A"), b("b", "B");
        Fill(a, c.start);
        Fill(b, c.end);
        const std::vector<Pairing> pairs = Walk(vector, a, b, c.intervalMs);
        const char* kind = vector ? "vector" : "baseline";
        ASSERT_EQ(static_cast<int>(pairs.size()), c.pairs) << kind;
        for (const Pairing& p : pairs) {
            EXPECT_EQ(p.apartMs, c.apartMs) << kind << " at " << p.instantMs;
            // Each pair stands on an instant of the interval.
            const int64_t off = p.instantMs % c.intervalMs;
            EXPECT_LE(std::min<int64_t>(off, c.intervalMs - off), 25) << kind << " at " << p.instantMs;
        }
    }
}

// Two seconds, 100 s to 102 s of the week.
INSTANTIATE_TEST_SUITE_P(
    Rates, FastFileWalk,
    ::testing::Values(FastCase{"a 50 Hz start, 1 Hz end", {100, 102, 20, 0}, {100, 102, 1000, 0}, 1000, 3, 0},
                      FastCase{"a 100 Hz start, 1 Hz end", {100, 102, 10, 0}, {100, 102, 1000, 0}, 1000, 3, 0},
                      FastCase{"a 50 Hz start 4 ms late, 1 Hz end", {100, 102, 20, 4}, {100, 102, 1000, 0}, 1000, 3, 4},
                      FastCase{"a 50 Hz start 12 ms early, 1 Hz end", {100, 102.02, 20, -12}, {100, 102, 1000, 0}, 1000, 3, 8},
                      FastCase{"a 1 Hz start, 50 Hz end", {100, 102, 1000, 0}, {100, 102, 20, 0}, 1000, 3, 0},
                      FastCase{"a 1 Hz start, 50 Hz end 6 ms late", {100, 102, 1000, 0}, {100, 102, 20, 6}, 1000, 3, -6},
                      FastCase{"both 50 Hz, every epoch", {100, 102, 20, 0}, {100, 102, 20, 0}, 20, 101, 0},
                      FastCase{"both 50 Hz at 1 s", {100, 102, 20, 0}, {100, 102, 20, 0}, 1000, 3, 0}),
    [](const ::testing::TestParamInfo<FastCase>& info) { return "Case" + std::to_string(info.index); });

// A kinematic run lays base data between the base epochs either side of a
// rover epoch: the walk offers the start file's epoch after the end's,
// filtered as the pair's start epoch is, wherever that start epoch is an
// older one, and nothing where it is of the end's own instant (tagged a few
// milliseconds apart or not) or the start file holds no later epoch.
TEST(LineWalkFollowing, TheStartEpochAfterAnOlderOneIsOffered) {
    for (const int offsetMs : {0, 3, -3}) {
        SCOPED_TRACE("start tagged " + std::to_string(offsetMs) + " ms off");
        MemoryLineEndFile start("s", "S"), end("e", "E");
        Fill(start, {100.0, 120.0, 5000, offsetMs});
        Fill(end, {100.0, 125.0, 1000, 0});
        CBaseline line;
        ASSERT_TRUE(line.Attach(&start, &end, 0, 100, nullptr));
        auto a = std::make_unique<tag_StaticEpoch>();
        auto b = std::make_unique<tag_StaticEpoch>();
        int offered = 0;
        for (bool ok = line.FirstCommonEpoch(1000, *a, *b); ok; ok = line.NextCommonEpoch(*a, *b)) {
            const int64_t endMs = Ms(b->secondOfWeek);
            const tag_StaticEpoch* following = line.FollowingStartEpoch();
            const bool between = endMs % 5000 != 0 && endMs < Ms(120.0);
            SCOPED_TRACE("end epoch at " + std::to_string(endMs) + " ms");
            ASSERT_EQ(following != nullptr, between);
            if (!following) continue;
            ++offered;
            EXPECT_EQ(Ms(following->secondOfWeek), Ms(a->secondOfWeek) + 5000);
            // Filtered and sorted as the start epoch: the same satellites in
            // the same order, the GLONASS bias taken out alike.
            EXPECT_EQ(following->satCount, a->satCount);
            for (int i = 0; i < a->satCount; ++i) EXPECT_EQ(following->satIndex[i], a->satIndex[i]);
            ASSERT_EQ(following->satIndex[2], 38);
            EXPECT_DOUBLE_EQ(following->codeM[0][2], start.epochs[0].codeM[0][2] - double(start.glonassBias));
            // The epoch after that one too, filtered alike; none past the
            // file's last epoch.
            const tag_StaticEpoch* second = line.SecondFollowingStartEpoch();
            ASSERT_EQ(second != nullptr, Ms(following->secondOfWeek) + 5000 <= Ms(120.0) + 3);
            if (!second) continue;
            EXPECT_EQ(Ms(second->secondOfWeek), Ms(following->secondOfWeek) + 5000);
            EXPECT_EQ(second->satCount, a->satCount);
            EXPECT_DOUBLE_EQ(second->codeM[0][2], start.epochs[0].codeM[0][2] - double(start.glonassBias));
        }
        EXPECT_EQ(offered, 16);
    }
}

}  // namespace
