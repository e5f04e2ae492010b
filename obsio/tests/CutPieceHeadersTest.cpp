// The headers of the pieces a cut writes, the cut started as the file-cut
// dialog starts it: each piece's TIME OF FIRST OBS is its own first epoch
// and its TIME OF LAST OBS, where the file has that line, its own last
// epoch; every other header line, and each time line's time system and
// label, is the file's. The epochs are read from the pieces' epoch lines by
// this test's own reading of RINEX 2 and 3 epoch lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "obsio/ObsFileCut.h"
#include "obsio/ObsFileDialogs.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;

struct Time {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Labelled(const std::string& line, const char* label) { return line.size() > 60 && line.find(label, 60) == 60; }

// The time of an epoch line of either version: RINEX 3 opens with '>' and
// a four-digit year, RINEX 2 a two-digit year after one blank; event
// records (flag 2-6) and observation lines are none.
std::optional<Time> EpochLineTime(const std::string& line, bool version3) {
    Time t;
    int flag = -1;
    char more = 0;
    if (version3) {
        if (std::sscanf(line.c_str(), "> %d %d %d %d %d %lf %d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                        &t.second, &flag, &more) < 7)
            return std::nullopt;
    } else {
        if (line.size() < 32 || line[0] != ' ' || line[28] == ' ' ||
            std::sscanf(line.substr(0, 29).c_str(), "%d %d %d %d %d %lf %d", &t.year, &t.month, &t.day, &t.hour,
                        &t.minute, &t.second, &flag) != 7)
            return std::nullopt;
        t.year += t.year < 80 ? 2000 : 1900;
    }
    if (flag > 1) return std::nullopt;
    return t;
}

Time HeaderTime(const std::string& line) {
    Time t;
    std::sscanf(line.substr(0, 43).c_str(), "%d %d %d %d %d %lf", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                &t.second);
    return t;
}

void ExpectSameTime(const Time& a, const Time& b, const std::string& what) {
    EXPECT_EQ(a.year, b.year) << what;
    EXPECT_EQ(a.month, b.month) << what;
    EXPECT_EQ(a.day, b.day) << what;
    EXPECT_EQ(a.hour, b.hour) << what;
    EXPECT_EQ(a.minute, b.minute) << what;
    EXPECT_NEAR(a.second, b.second, 5e-8) << what;
}

struct PieceCase {
    const char* file;
    int pieces;
    bool version3;
    int written;  // pieces the cut writes
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.file << " in " << c.pieces; }

class CutPieceHeaders : public ::testing::TestWithParam<PieceCase> {};

TEST_P(CutPieceHeaders, EachPieceGivesItsOwnFirstAndLastEpoch) {
    const PieceCase& c = GetParam();
    const fs::path source = vtest::TestDataFile(c.file);
    VTEST_REQUIRE_DATA(source);
    const fs::path dir = vtest::TestScratchFolder("cutheaders");
    const fs::path input = dir / source.filename();
    fs::copy_file(source, input);

    CFileCutState state;
    state.FileChosen(input.string());
    state.pieces = c.pieces;
    ASSERT_EQ(state.CheckStart(), CFileCutState::StartCheck::Start);
    CObsFileCut cut;
    CutResult result;
    ASSERT_TRUE(cut.Start(state.inputPath, state.fileType, state.pieces, nullptr,
                          [&result](const CutResult& r) { result = r; }));
    cut.Join();
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.pieces, c.written);

    const std::vector<std::string> whole = Lines(input);
    size_t headerLines = 0;
    while (headerLines < whole.size() && !Labelled(whole[headerLines], "END OF HEADER")) ++headerLines;
    ASSERT_LT(headerLines, whole.size());
    ++headerLines;
    bool lastObsLine = false;
    for (size_t i = 0; i < headerLines; ++i) lastObsLine = lastObsLine || Labelled(whole[i], "TIME OF LAST OBS");

    int epochs = 0;
    for (int p = 1; p <= result.pieces; ++p) {
        const std::string name = input.stem().string() + "_" + std::to_string(p) + input.extension().string();
        const std::string piece = "piece " + std::to_string(p);
        const std::vector<std::string> lines = Lines(dir / name);
        ASSERT_GT(lines.size(), headerLines) << piece;
        std::vector<Time> times;
        for (size_t i = headerLines; i < lines.size(); ++i)
            if (const std::optional<Time> t = EpochLineTime(lines[i], c.version3)) times.push_back(*t);
        ASSERT_FALSE(times.empty()) << piece;
        epochs += static_cast<int>(times.size());
        int firstLines = 0, lastLines = 0;
        for (size_t i = 0; i < headerLines; ++i) {
            const std::string& line = lines[i];
            const bool first = Labelled(line, "TIME OF FIRST OBS"), last = Labelled(line, "TIME OF LAST OBS");
            if (!first && !last) {
                EXPECT_EQ(line, whole[i]) << piece << ", header line " << i;
                continue;
            }
            ASSERT_TRUE(Labelled(whole[i], first ? "TIME OF FIRST OBS" : "TIME OF LAST OBS")) << piece;
            EXPECT_EQ(line.substr(43), whole[i].substr(43)) << piece << ": time system and label";
            ExpectSameTime(HeaderTime(line), first ? times.front() : times.back(),
                           piece + (first ? " TIME OF FIRST OBS" : " TIME OF LAST OBS"));
            (first ? firstLines : lastLines) += 1;
        }
        EXPECT_EQ(firstLines, 1) << piece;
        EXPECT_EQ(lastLines, lastObsLine ? 1 : 0) << piece;
    }
    EXPECT_EQ(epochs, result.epochs) << "every epoch in one piece";
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CutPieceHeaders,
    ::testing::Values(PieceCase{"static/geonet_0759_3040_2005/30400920.05o", 4, false, 4},
                      PieceCase{"static/geonet_0759_3040_2005/30400920.05o", 7, false, 7},
                      PieceCase{"static/matrtklib_1m_2024/base.obs", 3, true, 3},
                      PieceCase{"static/matrtklib_1m_2024/rover.obs", 2, true, 2}),
    [](const ::testing::TestParamInfo<PieceCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
