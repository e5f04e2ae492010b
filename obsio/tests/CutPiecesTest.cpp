// Cutting RINEX and raw receiver files into pieces while their headers are
// read: each piece starts with the file's header and holds its epochs.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/Coordinates.h"
#include "obsio/FileNorvix.h"
#include "obsio/FileRinex.h"
#include "platform/testing/TestData.h"
#include "FrameTestSupport.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class Progress : public FileCutProgress {
public:
    explicit Progress(fs::path input) : m_input(std::move(input)) {}
    fs::path InputFile() const override { return m_input; }
    void SetPosition(int epochIndex) override { last = epochIndex; }
    int last = -1;

private:
    fs::path m_input;
};

std::string H(const std::string& content, const std::string& label) {
    std::string line = content;
    line.resize(60, ' ');
    return line + label + "\n";
}

int ReadHeader(CFileGNSS& r) {
    int code = 0, day = 0, first = -1, last = -1, count = 0, brand = 0;
    double height = 0, geoid = 0;
    BLH position;
    std::string receiver = "Unknown", antenna = "Unknown", marker = "MARKER";
    r.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &geoid, &position, &brand, &receiver, &antenna,
                     &marker, nullptr);
    return count;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CutPieces, RinexPiecesCarryTheWholeHeader) {
    const fs::path dir = vtest::TestScratchFolder("cut_rinex");
    fs::create_directories(dir);
    // Twelve observation types: two type lines, three lines per satellite.
    const std::string header = H("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE") +
                               H("    12    C1    L1    L2    P2    P1    D1    D2    S1    S2", "# / TYPES OF OBSERV") +
                               H("          C2    L5    C5", "# / TYPES OF OBSERV") + H("", "END OF HEADER");
    std::string body;
    for (int k = 0; k < 10; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, " 21  1  1  0  0%11.7f  0  1G01\n", 5.0 * k);
        body += line;
        body += "  20000000.000\n\n\n";
    }
    const fs::path input = dir / "a.21O";
    std::ofstream(input) << header << body;
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(input.string()));
    ASSERT_NE(reader, nullptr);
    Progress progress(input);
    reader->BeginCut(&progress, 4);
    ReadHeader(*reader);
    reader->EndCut();
    const int epochs[] = {4, 4, 2};
    for (int piece = 1; piece <= 3; ++piece) {
        const std::string text = Slurp(dir / ("a_" + std::to_string(piece) + ".21O"));
        ASSERT_EQ(text.rfind(header, 0), 0u) << piece;  // both type lines in every piece
        int lines = 0;
        for (char c : text.substr(header.size())) lines += c == '\n';
        EXPECT_EQ(lines, 4 * epochs[piece - 1]) << piece;
    }
    EXPECT_FALSE(fs::exists(dir / "a_4.21O"));
    EXPECT_EQ(progress.last, 9);
}

TEST(CutPieces, RawPiecesStartWithTheTextHeader) {
    const fs::path log = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    VTEST_REQUIRE_DATA(log);
    const fs::path dir = vtest::TestScratchFolder("cut_raw");
    fs::create_directories(dir);
    std::vector<uint8_t> bytes(kRawTextHeaderLength, 0);
    const std::string keys = "VESTREL COLLECTED DATA FILE  ......  Ver 55.00";
    std::copy(keys.begin(), keys.end(), bytes.begin());
    const std::vector<uint8_t> frames = obsio_test::ReadFile(log);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    const fs::path input = dir / "r.VRX";
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    CFileNorvix reader(input.string());
    Progress progress(input);
    reader.BeginCut(&progress, 100);
    const int counted = ReadHeader(reader);
    reader.EndCut();
    size_t total = 0;
    int epochs = 0;
    for (int piece = 1; fs::exists(dir / ("r_" + std::to_string(piece) + ".VRX")); ++piece) {
        const std::string text = Slurp(dir / ("r_" + std::to_string(piece) + ".VRX"));
        ASSERT_GE(text.size(), size_t(kRawTextHeaderLength));
        EXPECT_EQ(text.compare(0, kRawTextHeaderLength, std::string(bytes.begin(), bytes.begin() + kRawTextHeaderLength)), 0);
        const std::string rest = text.substr(kRawTextHeaderLength);
        const auto good = obsio_test::AllFrames(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
        size_t goodBytes = 0;
        for (const auto& f : good) {
            goodBytes += f.size();
            epochs += obsio_test::View(f).messageId == kMsgCompressedRange;
        }
        EXPECT_EQ(goodBytes, rest.size()) << piece;  // only checked frames are copied
        total += rest.size();
    }
    EXPECT_GT(total, 0u);
    EXPECT_EQ(epochs, counted);
    EXPECT_GE(progress.last, counted - 1);
}

}  // namespace
