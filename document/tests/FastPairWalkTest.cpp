// A pair faster than 40 Hz imported by the document's command: the 1 m
// pair's files (RINEX 3, 1 s) with their epochs tagged anew every 20 ms
// from 08:20:00, each file whole at 50 Hz or thinned to the whole seconds.
// Several epochs of a 50 Hz file lie within the walk's tolerance of one
// instant: the lines the document builds pair each end epoch with the
// start epoch of exactly its time, or with the nearest when the start
// file is tagged a few milliseconds off, from either end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Vector.h"
#include "processing/BlProcessConfig.h"

namespace {

namespace fs = std::filesystem;
using doctest::PairNavigation;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

constexpr int kStepMs = 20;

// The pair's file with its k-th epoch tagged 08:20:00 + k × 20 ms + offset,
// keeping every `every`-th epoch.
void WriteRetagged(const fs::path& from, const fs::path& to, int offsetMs, int every) {
    std::ifstream in(from);
    std::ofstream out(to);
    bool header = true, keep = true;
    int k = -1;
    for (std::string line; std::getline(in, line);) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (!line.empty() && line[0] == '>') {
            ++k;
            keep = k % every == 0;
            char time[40];
            std::snprintf(time, sizeof time, "> 2024 06 24 08 20%11.7f", (k * kStepMs + offsetMs) / 1000.0);
            line.replace(0, 29, time);
        }
        if (keep) out << line << '\n';
    }
}

struct FastCase {
    const char* name;
    int startOffsetMs;
    int startEvery;  // 1: 50 Hz, 50: the whole seconds
    int endEvery;
    int intervalMs;
    int pairs;
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

class FastPairWalk : public ScenarioTest, public ::testing::WithParamInterface<FastCase> {};

// The start file is the base (imported static for the baseline; named to
// sort last for the vector).
TEST_P(FastPairWalk, EveryEndEpochPairsWithTheStartEpochOfItsInstant) {
    const FastCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const fs::path folder = m_root / "fast";
    fs::create_directories(folder);
    const fs::path start = folder / "b.obs", end = folder / "a.obs";
    WriteRetagged(ptest::PairDir() / "base.obs", start, c.startOffsetMs, c.startEvery);
    WriteRetagged(ptest::PairDir() / "rover.obs", end, 0, c.endEvery);

    for (const bool kinematic : {false, true}) {
        const char* kind = kinematic ? "baseline" : "vector";
        CVestrelDoc doc;
        PairNavigation listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / (std::string(kind) + ".vtj"));
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 0;
        RecordingProgress progress;
        doc.SetImportFiles({start.string()});
        doc.StartImport(kImportRinex, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        doc.SetImportFiles({end.string()});
        doc.StartImport(kImportRinex, kinematic, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        ASSERT_EQ(doc.GetObsFileCount(), 2) << kind;
        CMyLine* line = kinematic ? static_cast<CMyLine*>(doc.GetBaseline(0)) : doc.GetVector(0);
        ASSERT_NE(line, nullptr) << kind;
        ASSERT_EQ(line->GetStartFilePath(), start.string()) << kind;

        int pairs = 0;
        auto a = std::make_unique<tag_StaticEpoch>();
        auto b = std::make_unique<tag_StaticEpoch>();
        for (bool ok = line->FirstCommonEpoch(c.intervalMs, *a, *b); ok; ok = line->NextCommonEpoch(*a, *b)) {
            const long endMs = std::lround(b->secondOfWeek * 1000.0);
            EXPECT_EQ(std::lround(a->secondOfWeek * 1000.0) - endMs, c.startOffsetMs) << kind << " at " << endMs;
            EXPECT_EQ(endMs % c.intervalMs, 0) << kind;
            ++pairs;
        }
        EXPECT_EQ(pairs, c.pairs) << kind;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// 301 epochs: 08:20:00.00 to 08:20:06.00 at 50 Hz, the whole seconds 0-6.
INSTANTIATE_TEST_SUITE_P(
    Retagged, FastPairWalk,
    ::testing::Values(FastCase{"both at 50 Hz, every epoch", 0, 1, 1, kStepMs, 301},
                      FastCase{"both at 50 Hz, every second", 0, 1, 1, 1000, 7},
                      FastCase{"a 50 Hz start, a 1 Hz end", 0, 1, 50, 1000, 7},
                      FastCase{"a 1 Hz start, a 50 Hz end", 0, 50, 1, 1000, 7},
                      FastCase{"a 50 Hz start 4 ms late, a 1 Hz end", 4, 1, 50, 1000, 7}),
    [](const ::testing::TestParamInfo<FastCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
