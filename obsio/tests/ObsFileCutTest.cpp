// The observation-file cut: piece counts on a real RINEX file, the file
// types the chooser gives, failures reported as failures, and one cut at a
// time.
#include <gtest/gtest.h>

#include "platform/testing/ScratchFolder.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <condition_variable>

#include "obsio/ObsFileCut.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;

class CutTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vtest::TestScratchFolder("cut");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path CopyOf(const char* name) {
        const fs::path source = vtest::TestDataFile(fs::path("static/geonet_0759_3040_2005") / name);
        if (!fs::exists(source)) return {};
        fs::copy_file(source, m_dir / name);
        return m_dir / name;
    }
    static int Epochs(const fs::path& file) {
        CObsFile f;
        // The pieces have no navigation files beside them (-10): still read.
        const int status = f.OpenFile(file.string(), 2, false);
        return status < 0 && status != kHeaderNoNavigation ? -1 : f.GetEpochCount();
    }
    fs::path m_dir;
};

TEST_F(CutTest, PiecesHoldEqualEpochCountsAndTheRest) {
    const fs::path input = CopyOf("30400920.05o");
    if (input.empty()) GTEST_SKIP() << "GEONET data not found";
    const int total = Epochs(input);
    ASSERT_EQ(total, 120);
    struct Case {
        int pieces;
        std::vector<int> counts;
    } cases[] = {{3, {40, 40, 40}}, {7, {18, 18, 18, 18, 18, 18, 12}}, {100, {}}};
    for (const Case& c : cases) {
        const CutResult r = CutObservationFile(input, CutFileTypeForPath(input), c.pieces, nullptr);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.epochs, total);
        int sum = 0;
        for (int p = 1; p <= r.pieces; ++p) {
            const int n = Epochs(m_dir / ("30400920_" + std::to_string(p) + ".05o"));
            if (c.pieces != 100) {
                EXPECT_EQ(n, c.counts[static_cast<size_t>(p - 1)]) << c.pieces << " piece " << p;
            }
            sum += n;
        }
        EXPECT_EQ(sum, total) << "every epoch in one piece";
        if (c.pieces == 100) {
            EXPECT_EQ(r.pieces, 60) << "two epochs a piece";
        }
        EXPECT_EQ(r.message, "输出解算完成,路径:" + m_dir.string() + "/");
    }
}

TEST_F(CutTest, FileTypesOfTheChooser) {
    EXPECT_EQ(CutFileTypeForPath("a.18o"), 2);
    EXPECT_EQ(CutFileTypeForPath("a.VRX"), 1);
    EXPECT_EQ(CutFileTypeForPath("a.txt"), 1);
}

// No reader, an unreadable file: failure, and no output text.
TEST_F(CutTest, NothingCutIsReportedAsAFailure) {
    std::ofstream(m_dir / "noise.05o") << "not a rinex file\n";
    for (const auto& [path, type] : {std::pair{m_dir / "noise.05o", 2}, {m_dir / "x.05o", 99}, {m_dir / "gone.05o", 2}}) {
        const CutResult r = CutObservationFile(path, type, 3, nullptr);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_EQ(r.pieces, 0);
        EXPECT_EQ(r.message.rfind("无法切割", 0), 0u) << r.message;
    }
    EXPECT_FALSE(fs::exists(m_dir / "noise_1.05o"));
}

TEST_F(CutTest, ASecondCutWaitsForTheFirst) {
    const fs::path input = CopyOf("30400920.05o");
    if (input.empty()) GTEST_SKIP() << "GEONET data not found";
    // The first cut's progress holds it until the second start was tried.
    struct Gate : FileCutProgress {
        fs::path InputFile() const override { return {}; }
        void SetPosition(int) override {
            std::unique_lock lock(m);
            cv.wait(lock, [this] { return open; });
        }
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    } gate;
    CObsFileCut cut;
    std::atomic<int> done{0};
    CutResult result;
    ASSERT_TRUE(cut.Start(input, 2, 3, &gate, [&](const CutResult& r) {
        result = r;
        ++done;
    }));
    EXPECT_FALSE(cut.Start(input, 2, 3, nullptr, nullptr)) << "refused while the first runs";
    {
        std::lock_guard lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    cut.Join();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(cut.Start(input, 2, 1, nullptr, nullptr)) << "one piece starts nothing";
    EXPECT_FALSE(cut.Start(input, 2, 101, nullptr, nullptr));
}

}  // namespace
