/*
 * Checks how the antenna library is assembled from an ANTEX file and the user's own list, and how
 * it is written back. AntexReader is tested both on real files and on small texts built by
 * AntexBlock, then the library is opened on folders holding those files. Several tests close a
 * library in an inner scope, because closing saves changes, and open a second one to see what
 * survived. Messages raised while reading land in the fixture's m_messages, where a damaged file
 * must leave a reason and a missing one nothing.
 */
#include "document/AntennaLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LibraryTestSupport.h"
#include "document/AntexReader.h"
#include "platform/TextEncoding.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;

// The tail of a line naming a model without L2 data; the model's full padded name goes in front.
constexpr const char* kLackingL2 = ": 缺少 L2 (G02) 数据，L2 偏移按 0 计";

// Adds the ANTEX file to the base fixture's folders on request, so other tests start without one.
class AntennaLibFile : public LibraryFolderTest {
protected:
    // The real ANTEX file stands in the installed folder (linked, not copied).
    void InstallAntex(const char* dataFile) {
        const fs::path real = vtest::TestDataFile(fs::path("antex_geoid") / dataFile);
        // GTEST_SKIP returns from this helper only. The calling test has to check IsSkipped() and
        // return by itself, or it would run on without the file.
        if (!fs::exists(real)) GTEST_SKIP() << "test data not found: " << real;
        // This overload throws if the link cannot be made, for example when something already
        // stands under that name.
        fs::create_symlink(real, DefaultFile(kAntexFileName));
    }
};

// An ANTEX antenna block: type, then per frequency its code, north/east/up
// and (optionally) the NOAZI row.
std::string AntexBlock(const std::string& type, const std::vector<std::pair<std::string, std::string>>& freqs,
                       bool withType = true) {
    // ANTEX labels start at column 61, so the text is padded, or cut, to exactly 60 characters.
    auto label = [](std::string text, const char* name) {
        text.resize(60, ' ');
        return text + name + "\n";
    };
    std::string s = label("", "START OF ANTENNA");
    if (withType) s += label(type, "TYPE / SERIAL NO");
    for (const auto& [code, neu] : freqs) {
        s += label("   " + code, "START OF FREQUENCY");
        // An empty string leaves the offset line out, giving a frequency that has a pattern but no
        // offsets.
        if (!neu.empty()) s += label(neu, "NORTH / EAST / UP");
        // Nineteen values, one for each 5° of zenith angle from 0° to 90°; the last, 5.55,
        // therefore lands at pattern index 18.
        s += "   NOAZI    0.00   -0.10   -0.36   -0.77   -1.26   -1.81   -2.38   -2.93   -3.39   -3.71"
             "   -3.79   -3.62   -3.18   -2.53   -1.68   -0.61    0.84    2.85    5.55\n";
        s += label("   " + code, "END OF FREQUENCY");
    }
    return s + label("", "END OF ANTENNA");
}

TEST_F(AntennaLibFile, RealIgsFileGivesItsReceiverModelsOnly) {
    const fs::path path = vtest::TestDataFile("antex_geoid/igs05.atx");
    VTEST_REQUIRE_DATA(path);
    // Counted independently from the file's label columns: 271 antennas with
    // a G01 or G02 offset, 55 of them satellites' (serial "G01", "R03" ...),
    // and 216 distinct type names among the receivers' 216.
    AntexReader reader(path);
    EXPECT_EQ(reader.Models().size(), 216u);
    // Six receiver antennas of the file are calibrated on L1 alone.
    std::vector<std::string> lacking;
    for (const char* name : {"ASH700699.L1    NONE", "NOV501          NONE", "NOV501+CR       NONE",
                             "NOV531          NONE", "NOV531+CR       NONE", "TPSLEGANT_G     NONE"})
        lacking.push_back(std::string(name) + kLackingL2);
    // The comparison covers the order as well: models are named in the order listed above.
    EXPECT_EQ(reader.LackingFrequencies(), lacking);

    InstallAntex("igs05.atx");
    // InstallAntex may have skipped, and that does not end this function.
    if (IsSkipped()) return;
    CAntennaLib lib(m_folders);
    EXPECT_EQ(lib.GetCount(), 216);
    // Models taken from the ANTEX file do not count as an edit.
    EXPECT_FALSE(lib.IsModified());
    // Reading the file names them once.
    ASSERT_EQ(m_messages.size(), 1u);
    // The library puts the file's path in front of the reader's own text, so the two must agree to
    // the byte.
    EXPECT_EQ(m_messages[0], DefaultFile(kAntexFileName).string() + ":\r\n" + reader.LackingText());
    CAntenna nov;
    ASSERT_TRUE(lib.GetAntenna("NOV501          NONE", nov));
    EXPECT_EQ(nov.l2Offset[2], 0.0);

    CAntenna trm;
    ASSERT_TRUE(lib.GetAntenna("TRM41249.00     NONE", trm));
    EXPECT_NEAR(trm.l1Offset[0], -0.08, 1e-6);
    EXPECT_NEAR(trm.l1Offset[1], 0.55, 1e-6);
    EXPECT_NEAR(trm.l1Offset[2], 55.29, 1e-5);
    EXPECT_NEAR(trm.l2Offset[2], 57.42, 1e-5);
    EXPECT_NEAR(trm.l1Pattern[1], -0.09, 1e-6);
    EXPECT_NEAR(trm.l1Pattern[2], -0.35, 1e-6);
    EXPECT_NEAR(trm.l2Pattern[18], 6.04, 1e-6);
    // Index 18 is 90°, so nothing in the file fills index 19 and it stays 0.
    EXPECT_EQ(trm.l1Pattern[19], 0.0);
    // h0 is in metres while the offsets are in millimetres. The mean of 55.29 and 57.42 is 56.355;
    // rounding would give 0.0564, so the cut matters.
    EXPECT_DOUBLE_EQ(trm.h0, 0.0563);  // mean up 56.355 mm, cut to 0.1 mm
    EXPECT_EQ(trm.R0, 0.0);
    EXPECT_EQ(trm.h1, 0.0);

    CAntenna aoad;
    ASSERT_TRUE(lib.GetAntenna("AOAD/M_T        NONE", aoad));
    EXPECT_DOUBLE_EQ(aoad.h0, 0.1056);  // mean up 105.65 mm
    // No satellite antenna is offered for a receiver.
    for (const char* satellite : {"BLOCK IIA           ", "BLOCK IIR-M         ", "GLONASS-M           "})
        EXPECT_FALSE(lib.Exists(satellite)) << satellite;
    for (const CAntenna& model : reader.Models()) EXPECT_EQ(model.name.rfind("BLOCK", 0), std::string::npos);
}

// The real file with the L2 block of one receiver antenna taken out: the
// library still offers it, with L2 offsets of 0, and says so when it reads
// the file.
TEST_F(AntennaLibFile, AModelWithoutL2IsNamedWhenTheLibraryReadsIt) {
    const fs::path real = vtest::TestDataFile("antex_geoid/igs05.atx");
    VTEST_REQUIRE_DATA(real);
    const std::string whole = ReadFile(real);
    const std::string text = AntexWithoutL2(whole, "TRM41249.00     NONE");
    // Makes sure a block really was removed; otherwise the checks below would be run on the
    // untouched file.
    ASSERT_LT(text.size(), whole.size());
    WriteFile(DefaultFile(kAntexFileName), text);

    CAntennaLib lib(m_folders);
    EXPECT_EQ(lib.GetCount(), 216);
    CAntenna trm;
    ASSERT_TRUE(lib.GetAntenna("TRM41249.00     NONE", trm));
    EXPECT_NEAR(trm.l1Offset[2], 55.29, 1e-5);
    EXPECT_EQ(trm.l2Offset[2], 0.0);
    // A missing frequency is left out of the mean and not averaged in as 0, which would halve the
    // height to 0.0276.
    EXPECT_DOUBLE_EQ(trm.h0, 0.0552);  // the L1 up offset alone
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("\r\nTRM41249.00     NONE" + std::string(kLackingL2) + "\r\n"), std::string::npos)
        << m_messages[0];
    // The other L1-only models are reported as well, so only the start of the message is fixed
    // here.
    EXPECT_EQ(m_messages[0].rfind(DefaultFile(kAntexFileName).string() + ":\r\n" + kAntexLackingText, 0), 0u);
}

TEST_F(AntennaLibFile, RealFileWithSignedFieldsAndOtherSystems) {
    const fs::path path = vtest::TestDataFile("antex_geoid/gnssant_ext.atx");
    VTEST_REQUIRE_DATA(path);
    AntexReader reader(path);
    ASSERT_EQ(reader.Models().size(), 2u);
    const CAntenna& hx = reader.Models()[0];
    EXPECT_EQ(hx.name, "HXCCGX601A      HXCS");
    // The explicit plus sign has to be accepted as part of the number.
    EXPECT_NEAR(hx.l1Offset[2], 210.06, 1e-4);  // "+210.06"
    EXPECT_NEAR(hx.l2Offset[1], -0.22, 1e-6);
    EXPECT_DOUBLE_EQ(hx.h0, 0.2134);
}

// Of the six blocks three survive. Those without any offset, without a type line, or with GLONASS
// offsets alone are dropped; a single G01 or G02 offset is enough to stay.
TEST(AntexParse, ModelsNeedATypeAndAnOffset) {
    const std::string text =
        AntexBlock("ONLYL1          NONE", {{"G01", "      1.00      2.00     66.20"}}) +
        AntexBlock("NOOFFSETS       NONE", {{"G01", ""}}) +
        AntexBlock("NOTYPE          NONE", {{"G01", "      0.00      0.00     10.00"}}, false) +
        AntexBlock("GLOONLY         NONE", {{"R01", "      0.00      0.00     10.00"}}) +
        AntexBlock("MEAN            NONE", {{"G01", "      0.00      0.00     66.20"}, {"G02", "      0.00      0.00     58.30"}}) +
        AntexBlock("BELOWZERO       NONE", {{"G02", "      0.00      0.00     -0.05"}});
    std::vector<std::string> lacking;
    const std::vector<CAntenna> models = AntexReader::Parse(text, &lacking);
    ASSERT_EQ(models.size(), 3u);
    // Dropped blocks are not reported; only models that were kept with one frequency missing are.
    EXPECT_EQ(lacking, (std::vector<std::string>{"ONLYL1          NONE: 缺少 L2 (G02) 数据，L2 偏移按 0 计",
                                                 "BELOWZERO       NONE: 缺少 L1 (G01) 数据，L1 偏移按 0 计"}));
    const CAntenna& l1 = models[0];
    EXPECT_EQ(l1.name, "ONLYL1          NONE");
    EXPECT_NEAR(l1.l1Offset[1], 2.0, 1e-6);
    EXPECT_EQ(l1.l2Offset[2], 0.0);
    EXPECT_EQ(l1.l2Pattern[18], 0.0);
    EXPECT_NEAR(l1.l1Pattern[18], 5.55, 1e-6);
    EXPECT_DOUBLE_EQ(l1.h0, 0.0662);  // not 0.0661: 66.2 held in single precision is 66.19999
    EXPECT_EQ(models[1].name, "MEAN            NONE");
    // The mean of 66.20 and 58.30 is 62.25 mm, cut to 62.2 mm.
    EXPECT_DOUBLE_EQ(models[1].h0, 0.0622);
    // A height of -0.05 mm is less than one step of 0.1 mm and vanishes in the cut, while the
    // offset itself keeps its value.
    EXPECT_EQ(models[2].h0, 0.0);
    EXPECT_NEAR(models[2].l2Offset[2], -0.05, 1e-6);
}

// The type takes the first 20 characters and the serial the next 20. A letter followed by two
// digits there, such as G25 or E04, marks a satellite.
TEST(AntexParse, SatelliteAntennasAreLeftOutByTheirSerialField) {
    const std::string both = "      1.00      2.00     66.20";
    const std::string text =
        AntexBlock("BLOCK IIF           G25                 G062      2010-022A", {{"G01", both}, {"G02", both}}) +
        AntexBlock("GALILEO-2           E04                 E213      2016-069C", {{"G01", both}}) +
        AntexBlock("TRM59800.80     SCIS12345               ", {{"G01", both}, {"G02", both}}) +
        AntexBlock("LEIAR25.R3      LEIT", {{"G01", both}, {"G02", both}});
    std::vector<std::string> lacking;
    const std::vector<CAntenna> models = AntexReader::Parse(text, &lacking);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "TRM59800.80     SCIS");  // a receiver's own serial number keeps it
    EXPECT_EQ(models[1].name, "LEIAR25.R3      LEIT");
    EXPECT_TRUE(lacking.empty());
}

TEST(AntexParse, CrLfAndDamagedFilesNeverCrash) {
    std::string text = AntexBlock("CRLF            NONE", {{"G01", "      0.00      0.00     10.00"}});
    std::string crlf;
    // Turns every line end into CR LF; the CR must not end up in labels or names.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<CAntenna> models = AntexReader::Parse(crlf);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].name, "CRLF            NONE");
    // Cuts the block at every seventh character, so the text ends within labels, numbers and
    // lines. A partial block may or may not give a model, but never two.
    for (size_t cut = 0; cut < text.size(); cut += 7) EXPECT_LE(AntexReader::Parse(text.substr(0, cut)).size(), 1u);
    // An overlong line without a label at its place must be passed over.
    EXPECT_TRUE(AntexReader::Parse(std::string(5000, 'x') + "NOAZI\n").empty());
    EXPECT_TRUE(AntexReader(fs::path("/nonexistent/ANTEX.atx")).Models().empty());
}

// A record is its tag, the name, then R0, fourthValue, h0 and h1 with six decimals. Lines end in
// CR LF, except that nothing follows the closing [END].
constexpr const char* kTwoRecords =
    "[ANTENNA]\r\nTRM41249.00     NONE\r\n0.100000\r\n0.000000\r\n0.056300\r\n0.010000\r\n"
    "[ANTENNA]\r\n中海达 V30\r\n0.123400\r\n1.000000\r\n0.080000\r\n0.020000\r\n[END]";

TEST_F(AntennaLibFile, OwnListIsWrittenByteForByteAndReadBack) {
    CAntenna a;
    a.name = "TRM41249.00     NONE";
    a.R0 = 0.1;
    a.h0 = 0.0563;
    a.h1 = 0.01;
    CAntenna b;
    b.name = "中海达 V30";
    b.R0 = 0.1234;
    b.fourthValue = 1.0;
    b.h0 = 0.08;
    b.h1 = 0.02;
    {
        // The scope matters: the file is written when the library closes, so it can be read only
        // after the brace.
        CAntennaLib lib(m_folders);
        EXPECT_TRUE(lib.Add(a));
        EXPECT_TRUE(lib.Add(b));
        // A name already in the list is refused, and the stored model stays.
        EXPECT_FALSE(lib.Add(a));
        EXPECT_TRUE(lib.IsModified());
    }  // saved on close
    EXPECT_EQ(ReadFile(UserFile(kAntennaLibFileName)), kTwoRecords);
    CAntennaLib reread(m_folders);
    CAntenna back;
    ASSERT_TRUE(reread.GetAntenna("中海达 V30", back));
    EXPECT_DOUBLE_EQ(back.R0, 0.1234);
    EXPECT_DOUBLE_EQ(back.fourthValue, 1.0);
    EXPECT_DOUBLE_EQ(back.h0, 0.08);
    EXPECT_DOUBLE_EQ(back.h1, 0.02);
    EXPECT_FALSE(reread.IsModified());
}

TEST_F(AntennaLibFile, WindowsFileWithDuplicatesKeepsTheFirst) {
    // Plain LF line ends, a second A whose 9s must be ignored, and a third record with a word and
    // a blank line in place of numbers.
    const std::string text =
        "[ANTENNA]\nA\n1\n2\n3\n4\n[ANTENNA]\nA\n9\n9\n9\n9\n[ANTENNA]\n天线\nnone\n0.5\n\n0.25\n[END]";
    // The list is stored in GBK here, so finding the Chinese name below shows that it was decoded
    // on reading.
    WriteFile(DefaultFile(kAntennaLibFileName), platform::Utf8ToGbk(text));
    CAntennaLib lib(m_folders);
    ASSERT_EQ(lib.GetCount(), 2);
    CAntenna a, c;
    ASSERT_TRUE(lib.GetAntenna("A", a));
    EXPECT_DOUBLE_EQ(a.R0, 1.0);
    EXPECT_DOUBLE_EQ(a.h1, 4.0);
    ASSERT_TRUE(lib.GetAntenna("天线", c));
    EXPECT_EQ(c.R0, 0.0);  // no number: the default
    EXPECT_DOUBLE_EQ(c.fourthValue, 0.5);
    // The blank line before it was consumed as an empty h0, so the last value still falls to h1.
    // Within a record a blank line is a value, not an end.
    EXPECT_DOUBLE_EQ(c.h1, 0.25);
    EXPECT_TRUE(m_messages.empty());
}

// Between records a blank line ends the reading: A is taken, B is not. Saving would then lose B
// for good, so the old file is kept as a backup.
TEST_F(AntennaLibFile, RecordsAfterABlankLineAreReportedAndKeptAside) {
    const std::string text = "[ANTENNA]\r\nA\r\n0\r\n0\r\n0\r\n0\r\n\r\n[ANTENNA]\r\nB\r\n0\r\n0\r\n0\r\n0\r\n[END]";
    WriteFile(UserFile(kAntennaLibFileName), text);
    {
        CAntennaLib lib(m_folders);
        EXPECT_EQ(lib.GetCount(), 1);
        EXPECT_EQ(m_messages.size(), 1u);
        CAntenna c;
        c.name = "C";
        // The addition marks the library as modified, which makes closing it rewrite the file and
        // set the old one aside.
        lib.Add(c);
    }
    EXPECT_EQ(ReadFile(UserFile("PelAnt.ini.bak")), text);
    CAntennaLib reread(m_folders);
    EXPECT_TRUE(reread.Exists("A"));
    EXPECT_TRUE(reread.Exists("C"));
}

// B has only the first of its four numbers when the file ends, so it is left out and reported,
// while the complete record before it stays.
TEST_F(AntennaLibFile, TruncatedRecordIsNotAdded) {
    WriteFile(UserFile(kAntennaLibFileName), "[ANTENNA]\r\nA\r\n1\r\n2\r\n3\r\n4\r\n[ANTENNA]\r\nB\r\n1\r\n");
    CAntennaLib lib(m_folders);
    EXPECT_EQ(lib.GetCount(), 1);
    EXPECT_FALSE(lib.Exists("B"));
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(AntennaLibFile, MissingFilesGiveAnEmptyLibraryWithoutAMessage) {
    CAntennaLib lib(m_folders);
    EXPECT_EQ(lib.GetCount(), 0);
    CAntenna out;
    EXPECT_FALSE(lib.GetFirst(out));
    EXPECT_TRUE(m_messages.empty());
}

// Something under the name of the ANTEX file or of the user's own list that
// cannot be read as one is named with the reason when the library reads it,
// instead of leaving the list empty without a word; a FIFO is never opened.
TEST_F(AntennaLibFile, FilesThatCannotBeReadAreNamedWithTheReason) {
    std::string noise(4096, '\0');
    uint32_t state = 99;
    // A generator with a fixed seed gives the same bytes on every run, so a failure can be
    // repeated. The unsigned arithmetic wraps by definition, and the top byte is taken.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    std::vector<UnreadableLibraryFile> antexFiles = UnreadableLibraryFiles();
    // The lambda holds noise by reference, so noise has to outlive the calls below.
    antexFiles.push_back({"garbage", [&](const fs::path& p) { WriteFile(p, noise); }, "不是ANTEX文件"});
    antexFiles.push_back({"empty", [](const fs::path& p) { WriteFile(p, ""); }, "不是ANTEX文件"});
    ExpectEachUnreadableFileNamed<CAntennaLib>(kAntexFileName, antexFiles);
    // The user's list gets the common cases only; the garbage and empty files above are tried
    // under the ANTEX name alone.
    ExpectEachUnreadableFileNamed<CAntennaLib>(kAntennaLibFileName, UnreadableLibraryFiles());
}

// A save writes ANTEX models into "PelAnt.ini", which cannot hold offsets
// and patterns: the next start must not lose them.
TEST_F(AntennaLibFile, SavedAntexModelKeepsItsOffsetsOnTheNextStart) {
    InstallAntex("igs05.atx");
    if (IsSkipped()) return;
    {
        CAntennaLib lib(m_folders);
        CAntenna trm;
        ASSERT_TRUE(lib.GetAntenna("TRM41249.00     NONE", trm));
        trm.h1 = 0.035;  // the user's own geometry
        ASSERT_TRUE(lib.UpdateAndSave(trm));
    }
    // Now both files are present. The list supplies the user's geometry and ANTEX the offsets and
    // patterns, matched by name, so the count stays 216 and nothing is listed twice.
    CAntennaLib reread(m_folders);
    EXPECT_EQ(reread.GetCount(), 216);
    CAntenna trm;
    ASSERT_TRUE(reread.GetAntenna("TRM41249.00     NONE", trm));
    EXPECT_DOUBLE_EQ(trm.h1, 0.035);
    EXPECT_DOUBLE_EQ(trm.h0, 0.0563);
    EXPECT_NEAR(trm.l1Offset[2], 55.29, 1e-5);
    EXPECT_NEAR(trm.l2Pattern[18], 6.04, 1e-6);
}

TEST_F(AntennaLibFile, EditingTheList) {
    CAntennaLib lib(m_folders);
    CAntenna fromFile;
    fromFile.R0 = 0.2;
    // False means that the name was not there before. The caller's model is then stored under it
    // and receives the name itself.
    EXPECT_FALSE(lib.GetOrAdd("NEW ANT", fromFile));  // enters with the caller's values
    EXPECT_EQ(fromFile.name, "NEW ANT");
    CAntenna again;
    EXPECT_TRUE(lib.GetOrAdd("NEW ANT", again));
    EXPECT_DOUBLE_EQ(again.R0, 0.2);
    // The lower-case name becomes a second entry, taking the values again now holds.
    EXPECT_FALSE(lib.GetOrAdd("new ant", again));  // names compare with case
    EXPECT_EQ(lib.GetCount(), 2);

    CAntenna unknown;
    unknown.name = "ABSENT";
    // An unknown name is refused and not added, unlike with GetOrAdd.
    EXPECT_FALSE(lib.UpdateAndSave(unknown));
    EXPECT_FALSE(lib.Remove("ABSENT"));
    EXPECT_TRUE(lib.Remove("NEW ANT"));
    // The library lets its list run empty; keeping one model is the manager dialog's rule.
    EXPECT_TRUE(lib.Remove("new ant"));  // the last one too
    EXPECT_EQ(lib.GetCount(), 0);
    EXPECT_TRUE(lib.IsModified());
}

// One row of the height table: the antenna's name, the measuring kind, the measured value and the
// height expected from it, both in metres.
struct HeightCase {
    const char* name;
    int kind;
    double measured, expected;
};

// A height to the phase centre is returned as measured. One to the antenna bottom adds h0 and h1:
// 1.5 + 0.05 + 0.02 = 1.57. A slant is first reduced to the vertical and then gets h0 only. An
// unknown antenna or kind leaves the value as it is.
TEST_F(AntennaLibFile, AntennaHeightByMeasuringKind) {
    CAntennaLib lib(m_folders);
    CAntenna a;
    a.name = "ANT";
    a.R0 = 0.1;
    a.h0 = 0.05;
    a.h1 = 0.02;
    lib.Add(a);
    // The slant is the hypotenuse over the radius R0 = 0.1, so the vertical part is the root of
    // 2.25 - 0.01, and with h0 the height is about 1.5467.
    const double slant = std::sqrt(1.5 * 1.5 - 0.01);
    for (const HeightCase& c : {
             HeightCase{"ANT", kHeightToPhaseCentre, 1.5, 1.5},
             HeightCase{"ANT", kHeightToAntennaBottom, 1.5, 1.57},
             HeightCase{"ABSENT", kHeightToAntennaBottom, 1.5, 1.5},
             HeightCase{"ANT", kSlantToMeasuringMark, 1.5, slant + 0.05},
             HeightCase{"ANT", kSlantToMeasuringMark, -1.5, -slant + 0.05},
             HeightCase{"ANT", kSlantToMeasuringMark, 0.05, 0.05},  // shorter than R0
             HeightCase{"ANT", 3, 1.5, 1.5},
         }) {
        EXPECT_NEAR(lib.AntennaHeight(c.name, c.kind, c.measured), c.expected, 1e-12)
            << c.name << " kind " << c.kind << " m " << c.measured;
    }
    // Pins the reference value itself, since the table above uses the same formula.
    EXPECT_NEAR(-slant, -1.4967, 5e-5);
}

}  // namespace
