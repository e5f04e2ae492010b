#include "obsio/FileGNSS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(FileGNSS, ReaderTypeByExtension) {
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"x.18N", kReaderRinex}, {"x.18G", kReaderRinex},  {"x.rnx", kReaderRinex},  {"x.NAV", kReaderRinex},
        {"x.SP3", kReaderRinex}, {"x.sp3", kReaderRinex},  {"x.18C", kReaderRinex},  {"x.18O", kReaderNone},
        {"x.18n", kReaderRinex}, {"x.18g", kReaderRinex}, {"x.txt", kReaderNone},   {"x", kReaderNone},       {"x.rtcm3", kReaderRtcm},
        {"x.RTCM", kReaderRtcm}, {"x.bin", kReaderSingleDifference}, {"/a.b/x.VRX", kReaderRaw},
        {"x.apg", kReaderRaw},   {"x.GSD", kReaderRaw},
    };
    for (const auto& c : cases) EXPECT_EQ(ReaderTypeForExtension(c.name), c.type) << c.name;
}

namespace {

tag_ServerEphemeris Ephemeris(int sat, int week, double toe) {
    tag_ServerEphemeris e{};
    e.satIndex = static_cast<uint8_t>(sat);
    e.week = static_cast<uint16_t>(week);
    e.toe = toe;
    e.valid = 1;
    return e;
}

}  // namespace

TEST(FileGNSS, EphemeridesInsertSortedWithoutDuplicates) {
    std::vector<tag_ServerEphemeris> list;
    EXPECT_TRUE(InsertEphemerisSorted(Ephemeris(5, 2100, 7200), list));
    EXPECT_TRUE(InsertEphemerisSorted(Ephemeris(3, 2100, 7200), list));
    EXPECT_TRUE(InsertEphemerisSorted(Ephemeris(5, 2100, 0), list));
    EXPECT_TRUE(InsertEphemerisSorted(Ephemeris(5, 2099, 604000), list));  // earlier by week
    EXPECT_TRUE(InsertEphemerisSorted(Ephemeris(5, 2100, 7200), list));    // duplicate
    ASSERT_EQ(list.size(), 4u);
    const int sats[] = {3, 5, 5, 5};
    const double toes[] = {7200, 604000, 0, 7200};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].satIndex, sats[i]);
        EXPECT_EQ(list[i].toe, toes[i]);
    }
    auto unhealthy = Ephemeris(7, 2100, 0);
    unhealthy.health = 1;
    auto invalid = Ephemeris(7, 2100, 0);
    invalid.valid = 0;
    EXPECT_FALSE(InsertEphemerisSorted(unhealthy, list));
    EXPECT_FALSE(InsertEphemerisSorted(invalid, list));
    EXPECT_FALSE(InsertEphemerisSorted(Ephemeris(0, 2100, 0), list));
    EXPECT_EQ(list.size(), 4u);
}

TEST(FileGNSS, GlonassDuplicatePassesItsHealthOn) {
    std::vector<tag_TeshGloEphemeris> list;
    tag_TeshGloEphemeris a{};
    a.satIndex = 40;
    a.week = 2100;
    a.refTime = 900;
    tag_TeshGloEphemeris b = a;
    b.satIndex = 39;
    tag_TeshGloEphemeris sick = a;
    sick.health = 1;
    EXPECT_TRUE(InsertGloEphemerisSorted(a, list));
    EXPECT_TRUE(InsertGloEphemerisSorted(b, list));
    EXPECT_TRUE(InsertGloEphemerisSorted(sick, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].satIndex, 39);
    EXPECT_EQ(list[1].health, 1);
    tag_TeshGloEphemeris none{};
    EXPECT_FALSE(InsertGloEphemerisSorted(none, list));
}

namespace {

// A reader of fixed records whose header is "HDR", enough to drive a cut.
class RecordReader : public CFileGNSS {
public:
    explicit RecordReader(const std::string& name) : CFileGNSS(name) { BuildFileList(name, &m_dataSetFiles); }
    int ReadHeaderInfo(int*, int*, int*, int*, int*, double*, double*, BLH*, int*, std::string*, std::string*,
                       std::string*, CollectPointLog*) override {
        return kHeaderNeedsPosition;
    }
    int ReadEphemerides(std::vector<tag_ServerEphemeris>*, std::vector<tag_TeshGloEphemeris>*) override { return 0; }
    bool ReadFirstEpoch(int, CEpoch*) override { return false; }
    bool ReadNextEpoch(CEpoch*) override { return false; }
    int GetFileType() const override { return kReaderRaw; }
    bool CanConvertToRinex() const override { return true; }
    int GetConvertKind() const override { return 1; }
    void WriteCutFile(const fs::path& pieceName) override {
        m_cutOutput = std::fopen(pieceName.c_str(), "wb");
        if (m_cutOutput) std::fputs("HDR", m_cutOutput);
    }
};

class Progress : public FileCutProgress {
public:
    explicit Progress(fs::path input) : m_input(std::move(input)) {}
    fs::path InputFile() const override { return m_input; }
    void SetPosition(int epochIndex) override { last = epochIndex; }
    int last = -1;

private:
    fs::path m_input;
};

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FileGNSS, CutWritesPiecesEachWithTheHeader) {
    const fs::path dir = fs::temp_directory_path() / ("vestrel_cut_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / "a.VRX";
    RecordReader reader(input.string());
    Progress progress(input);
    reader.BeginCut(&progress, 4);
    for (int epoch = 0; epoch < 10; ++epoch) {
        const char record = static_cast<char>('0' + epoch);
        reader.WriteCutRecord(epoch, &record, 1);
    }
    reader.EndCut();
    EXPECT_FALSE(reader.IsCutting());
    EXPECT_EQ(progress.last, 9);
    EXPECT_EQ(Contents(dir / "a_1.VRX"), "HDR0123");
    EXPECT_EQ(Contents(dir / "a_2.VRX"), "HDR4567");
    EXPECT_EQ(Contents(dir / "a_3.VRX"), "HDR89");
    EXPECT_FALSE(fs::exists(dir / "a_4.VRX"));
    fs::remove_all(dir);
}

TEST(FileGNSS, CutOfZeroEpochsPerPieceDoesNotStart) {
    RecordReader reader("/nonexistent/a.VRX");
    reader.BeginCut(nullptr, 0);
    EXPECT_FALSE(reader.IsCutting());
    const char record = 'x';
    reader.WriteCutRecord(0, &record, 1);  // nothing happens, nothing divides by zero
}

TEST(FileGNSS, DataSetFileCursor) {
    RecordReader reader("/data/a.VRX");
    std::string file;
    EXPECT_EQ(reader.GetFileName(), "/data/a.VRX");
    ASSERT_TRUE(reader.GetFirstDataFile(&file));
    EXPECT_EQ(file, "/data/a.VRX");
    EXPECT_FALSE(reader.GetNextDataFile(&file));
    EXPECT_FALSE(reader.GetNextDataFile(&file));
    EXPECT_EQ(reader.GetOption(), 1);
    EXPECT_EQ(reader.ReadPreciseOrbits(nullptr), 0);
}
