/*
 * Checks how a library of coordinate systems, kept as a text file of line-per-field records, is
 * read, looked up, changed and saved. The tests put text built by hand or by WriteDatumRecord,
 * which appends to its string, into the user's folder or that of the installed defaults, then
 * construct a CDatumLib, which reads the file at once. After a save, a second CDatumLib over the
 * same folders shows what reached the disk. Notices to the user collect in m_messages, so their
 * count tells a quiet read from a reported one. The process locale is shared by all tests, so a
 * test that changes it sets it back to C before it checks anything.
 */
#include "document/DatumLib.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "LibraryTestSupport.h"
#include "platform/Settings.h"
#include "platform/TextEncoding.h"

namespace {

class DatumLibFile : public LibraryFolderTest {};

// A record with every field away from its default.
TORVIN_DATUM Beijing54Gk() {
    // A field left at its default here could be dropped by the writer or the reader and the round
    // trip would still pass. A new field of TORVIN_DATUM therefore needs a distinct value here and
    // a line in ExpectSameDatum.
    TORVIN_DATUM d;
    d.name = "北京54 3度带 117E";
    d.ellipsoidName = "Krassovsky 1940";
    d.semiMajorAxis = 6378245.0;
    d.inverseFlattening = 298.3;
    d.projectionType = 4;
    d.carriedInt1 = 7;
    d.northFlag = 0;
    d.eastFlag = 0;
    d.falseNorthing = -1000.25;
    d.falseEasting = 39500000.0;
    d.scale = 0.9996;
    d.carriedInt2 = 3;
    d.obliqueFlag = 1;
    d.carriedInt3 = 2;
    // Ten decimals, as many as the file keeps for this field; the default record shows it as
    // 0.0000000000. An eleventh would be rounded off by a save.
    d.centralLineAzimuth = 12345.6789012345;
    d.originLatitudeText = "0:00:00.00000N";
    d.centralMeridianText = "117:00:00.00000E";
    d.point1LatitudeText = "39:54:27.12345N";
    d.point1LongitudeText = "116:23:17.00000E";
    d.point2LatitudeText = "31:14:00.00000S";
    d.point2LongitudeText = "121:28:00.00000W";
    d.gridRotationDegrees = 1.5;
    d.gridScalePpm = -12.75;
    d.localHeightShift = 3.25;
    d.rotationCentreLatitudeText = "39:00:00.00000N";
    d.rotationCentreLongitudeText = "117:00:00.00000E";
    d.carriedText1 = "x1";
    d.utmZone = 50;
    d.geoidModel = "china.grd";
    d.southernHemisphere = 1;
    d.projectionHeight = 52.5;
    d.meanLatitudeText = "39:30:00.00000N";
    d.carriedAngleText = "1:00:00.00000E";
    d.carriedInt4 = 9;
    d.carriedInt5 = 0;
    d.dX = -24.5;
    d.dY = 123.25;
    d.dZ = 94.125;
    d.rX = 0.13;
    d.rY = -0.25;
    d.rZ = 0.5;
    d.m = 2.5e-6;
    return d;
}

// Compares field by field, so a failure names the field that was lost. The tolerances follow the
// file's format: where the written decimals carry a double in full, EXPECT_DOUBLE_EQ (4 units in
// the last place) is enough, and the others get an absolute bound.
void ExpectSameDatum(const TORVIN_DATUM& a, const TORVIN_DATUM& b) {
    EXPECT_EQ(a.name.Str(), b.name.Str());
    EXPECT_EQ(a.ellipsoidName.Str(), b.ellipsoidName.Str());
    EXPECT_DOUBLE_EQ(a.semiMajorAxis, b.semiMajorAxis);
    EXPECT_DOUBLE_EQ(a.inverseFlattening, b.inverseFlattening);
    EXPECT_EQ(a.projectionType, b.projectionType);
    EXPECT_EQ(a.carriedInt1, b.carriedInt1);
    EXPECT_EQ(a.northFlag, b.northFlag);
    EXPECT_EQ(a.eastFlag, b.eastFlag);
    EXPECT_DOUBLE_EQ(a.falseNorthing, b.falseNorthing);
    EXPECT_DOUBLE_EQ(a.falseEasting, b.falseEasting);
    EXPECT_DOUBLE_EQ(a.scale, b.scale);
    EXPECT_EQ(a.carriedInt2, b.carriedInt2);
    EXPECT_EQ(a.obliqueFlag, b.obliqueFlag);
    EXPECT_EQ(a.carriedInt3, b.carriedInt3);
    // Ten written decimals round by up to 5e-11, while doubles near 12345.68 lie about 1.8e-12
    // apart, so a comparison within 4 units in the last place would be too strict.
    EXPECT_NEAR(a.centralLineAzimuth, b.centralLineAzimuth, 1e-10);
    EXPECT_EQ(a.originLatitudeText.Str(), b.originLatitudeText.Str());
    EXPECT_EQ(a.centralMeridianText.Str(), b.centralMeridianText.Str());
    EXPECT_EQ(a.point1LatitudeText.Str(), b.point1LatitudeText.Str());
    EXPECT_EQ(a.point1LongitudeText.Str(), b.point1LongitudeText.Str());
    EXPECT_EQ(a.point2LatitudeText.Str(), b.point2LatitudeText.Str());
    EXPECT_EQ(a.point2LongitudeText.Str(), b.point2LongitudeText.Str());
    EXPECT_DOUBLE_EQ(a.gridRotationDegrees, b.gridRotationDegrees);
    EXPECT_DOUBLE_EQ(a.gridScalePpm, b.gridScalePpm);
    EXPECT_DOUBLE_EQ(a.localHeightShift, b.localHeightShift);
    EXPECT_EQ(a.rotationCentreLatitudeText.Str(), b.rotationCentreLatitudeText.Str());
    EXPECT_EQ(a.rotationCentreLongitudeText.Str(), b.rotationCentreLongitudeText.Str());
    EXPECT_EQ(a.carriedText1.Str(), b.carriedText1.Str());
    EXPECT_EQ(a.utmZone, b.utmZone);
    EXPECT_EQ(a.geoidModel.Str(), b.geoidModel.Str());
    EXPECT_EQ(a.southernHemisphere, b.southernHemisphere);
    EXPECT_DOUBLE_EQ(a.projectionHeight, b.projectionHeight);
    EXPECT_EQ(a.meanLatitudeText.Str(), b.meanLatitudeText.Str());
    EXPECT_EQ(a.carriedAngleText.Str(), b.carriedAngleText.Str());
    EXPECT_EQ(a.carriedInt4, b.carriedInt4);
    EXPECT_EQ(a.carriedInt5, b.carriedInt5);
    EXPECT_DOUBLE_EQ(a.dX, b.dX);
    EXPECT_DOUBLE_EQ(a.dY, b.dY);
    EXPECT_DOUBLE_EQ(a.dZ, b.dZ);
    // For the values of Beijing54Gk this bound asks for the very same double: neighbours of 0.13
    // are about 2.8e-17 apart, far more than 1e-18.
    EXPECT_NEAR(a.rX, b.rX, 1e-18);
    EXPECT_NEAR(a.rY, b.rY, 1e-18);
    EXPECT_NEAR(a.rZ, b.rZ, 1e-18);
    // Twenty decimals leave 2.5e-6 only about 15 significant digits. The rounding, up to 5e-21,
    // can exceed the 1.7e-21 that EXPECT_DOUBLE_EQ would allow, hence an absolute bound.
    EXPECT_NEAR(a.m, b.m, 1e-19);
}

constexpr const char* kDefaultRecordFile =
    "[DATUM3]\r\nUnknown\r\nWGS-84\r\n6378137.000000\r\n298.25722356300002502394\r\n"
    "0\r\n0\r\n1\r\n1\r\n0\r\n1\r\n1.00000000000000000000\r\n1\r\n0.0000000000\r\n0.000000\r\n"
    "0\r\n0\r\n0\r\n0\r\n0.000000\r\n500000.000000\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n"
    "0.00000000000000000000\r\n0.00000000000000000000\r\n0.00000000000000000000\r\n"
    "0.00000000000000000000\r\n0.00000000000000000000\r\n0.00000000000000000000\r\n"
    "0.00000000000000000000\r\n51\r\n0\r\n0.00000000000000000000\r\n0.00000000000000000000\r\n"
    "0.00000000000000000000\r\n0:00:00.00000N\r\n0:00:00.00000E\r\n0\r\n0\r\n[END]";

// Guards the writer against printf-style output that follows the locale: under a German locale
// 6378137.000000 would come out with a comma and break the byte comparison.
TEST_F(DatumLibFile, DefaultRecordIsWrittenByteForByteWhateverTheLocale) {
    CDatumLib lib(m_folders);  // no file yet
    // setlocale returns null and changes nothing where the locale is not installed, so the save
    // below then runs in C.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    lib.AddAndSave(TORVIN_DATUM{});
    // Set back before the checks, so that neither they nor the tests after this one run with a
    // decimal comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ReadFile(UserFile(kDatumLibFileName)), kDefaultRecordFile);
    EXPECT_FALSE(lib.IsModified());
    // The skip comes last on purpose: the bytes have been compared by now, and the result only
    // tells that the comma case was not exercised.
    if (!comma) GTEST_SKIP() << "no decimal-comma locale installed; the bytes were checked in C";
}

// The reader's half of the locale check: the file is saved in C and read under a decimal-comma
// locale, where a strtod that follows the locale would stop at the point and lose the decimals.
// Without that locale installed, the reading is done in C and the test still checks the round
// trip.
TEST_F(DatumLibFile, EveryFieldSurvivesASaveAndALoad) {
    const TORVIN_DATUM original = Beijing54Gk();
    TORVIN_DATUM longName = original;
    longName.name = std::string(60, 'L') + " 长名称";  // longer than any fixed line buffer
    {
        CDatumLib lib(m_folders);
        lib.AddAndSave(original);
        lib.AddAndSave(longName);
    }
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The constructor reads the file, so only this line needs the other locale.
    CDatumLib reread(m_folders);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(reread.GetCount(), 2);
    TORVIN_DATUM first, second;
    ASSERT_TRUE(reread.GetFirst(first));
    ASSERT_TRUE(reread.GetNext(second));
    // GetNext past the last record must also leave its argument alone, because `second` is
    // compared with the long-named record below.
    EXPECT_FALSE(reread.GetNext(second));
    ExpectSameDatum(first, original);
    ExpectSameDatum(second, longName);
}

// These fields are rounded to six decimals, not cut: 6378137.1234567 comes back as 6378137.123457,
// and 500000.0000004 as 500000.
TEST_F(DatumLibFile, SixDecimalFieldsKeepSixDecimals) {
    TORVIN_DATUM d;
    d.semiMajorAxis = 6378137.1234567;
    d.falseEasting = 500000.0000004;
    {
        CDatumLib lib(m_folders);
        lib.AddAndSave(d);
    }
    CDatumLib reread(m_folders);
    TORVIN_DATUM back;
    ASSERT_TRUE(reread.GetFirst(back));
    EXPECT_DOUBLE_EQ(back.semiMajorAxis, 6378137.123457);
    EXPECT_DOUBLE_EQ(back.falseEasting, 500000.0);
}

// Old kinds are read with their own line lists; what a kind lacks stays from
// the record read before it.
TEST_F(DatumLibFile, ShortKindsKeepWhatTheyLackFromTheRecordBefore) {
    // The full record goes first because its values are the ones the two short records must
    // inherit. It ends its lines with CR LF and the lines added by hand end with LF alone, so the
    // reader has to take both in one file.
    std::string text;
    WriteDatumRecord(Beijing54Gk(), text);
    text +=
        "[DATUM]\n"
        "Old One\n"
        "6378140\n"
        "298.257\n"
        "1.0001\n"
        "35.5 -34:30:00.0S\n"
        "0:00:00.00000N\n"
        "-120:00:00.00000E\n"
        "100\n"
        "200\n"
        "1\n2\n3\n4\n5\n6\n7\n"
        "[DATUM2]\n"
        "Two  spaced  \n"
        "GRS80\n"
        "6378137\n"
        "298.257222101\n"
        "6\n"
        "0.9999\n"
        "10\n"
        "30N\n"
        "2E\n"
        "1N\n"
        "111E\n"
        "11\n"
        "22\n"
        "1N\n2E\n3S\n4W\n"
        "8\n"
        "0.1\n0.2\n0.3\n0.4\n0.5\n0.6\n0.7\n"
        "[END]";
    WriteFile(DefaultFile(kDatumLibFileName), text);
    CDatumLib lib(m_folders);
    ASSERT_EQ(lib.GetCount(), 3);
    EXPECT_TRUE(m_messages.empty());
    const TORVIN_DATUM base = Beijing54Gk();
    TORVIN_DATUM q, one, two;
    // GetDatum looks a record up by the name in its first argument; the other fields of `q` play
    // no part.
    q.name = "Old One";
    ASSERT_TRUE(lib.GetDatum(q, one));
    // The exception to the inheriting: kind 1 has no line for the ellipsoid's name, yet the name
    // is emptied and not kept as Krassovsky 1940.
    EXPECT_EQ(one.ellipsoidName.Str(), "");
    EXPECT_DOUBLE_EQ(one.semiMajorAxis, 6378140.0);
    EXPECT_DOUBLE_EQ(one.inverseFlattening, 298.257);
    EXPECT_DOUBLE_EQ(one.scale, 1.0001);
    // Height and mean latitude share one line in kind 1: "35.5 -34:30:00.0S" gives 35.5 here and
    // the angle text below.
    EXPECT_DOUBLE_EQ(one.projectionHeight, 35.5);
    EXPECT_EQ(one.meanLatitudeText.Str(), "034:30:00.0S");  // the minus sign becomes 0
    EXPECT_EQ(one.centralMeridianText.Str(), "0120:00:00.00000E");
    EXPECT_DOUBLE_EQ(one.falseNorthing, 100.0);
    EXPECT_DOUBLE_EQ(one.falseEasting, 200.0);
    EXPECT_DOUBLE_EQ(one.dX, 1.0);
    EXPECT_DOUBLE_EQ(one.m, 7.0);
    // Not in kind 1: all from the record before.
    EXPECT_EQ(one.projectionType, base.projectionType);
    EXPECT_EQ(one.northFlag, base.northFlag);
    EXPECT_EQ(one.utmZone, base.utmZone);
    EXPECT_EQ(one.point2LongitudeText.Str(), base.point2LongitudeText.Str());
    EXPECT_DOUBLE_EQ(one.gridRotationDegrees, base.gridRotationDegrees);
    EXPECT_EQ(one.geoidModel.Str(), base.geoidModel.Str());
    EXPECT_EQ(one.carriedInt4, base.carriedInt4);
    EXPECT_DOUBLE_EQ(one.centralLineAzimuth, base.centralLineAzimuth);

    q.name = "Two  spaced  ";  // names are taken whole, blanks and all
    ASSERT_TRUE(lib.GetDatum(q, two));
    EXPECT_EQ(two.ellipsoidName.Str(), "GRS80");
    EXPECT_EQ(two.projectionType, 6);
    EXPECT_DOUBLE_EQ(two.scale, 0.9999);
    EXPECT_EQ(two.meanLatitudeText.Str(), "30N");
    EXPECT_EQ(two.carriedAngleText.Str(), "2E");
    EXPECT_EQ(two.point2LongitudeText.Str(), "4W");
    EXPECT_EQ(two.carriedInt4, 8);
    EXPECT_DOUBLE_EQ(two.m, 0.7);
    // Inherited through two records: neither short kind has a zone, so the 50 of the first record
    // passes through "Old One" to this one.
    EXPECT_EQ(two.utmZone, base.utmZone);
    EXPECT_EQ(two.carriedInt5, base.carriedInt5);
}

// A number that cannot be read costs only its own field; the record is still added. The text is
// turned into GBK before it is written, so the name comes back right only if the reader decodes
// GBK.
TEST_F(DatumLibFile, UnreadableNumbersKeepTheFieldAndTextIsReadAsGbk) {
    TORVIN_DATUM d;
    d.name = "西安80";
    std::string text;
    WriteDatumRecord(d, text);
    text = platform::Utf8ToGbk(text);
    const size_t a = text.find("6378137.000000");
    // The 14 characters are the whole of "6378137.000000", so the line ends stay in place and the
    // fields after it do not shift. As this is the first record, the value kept is the default,
    // 6378137.
    text.replace(a, 14, "abc");  // no number: a keeps its default
    WriteFile(DefaultFile(kDatumLibFileName), text + "[END]");
    CDatumLib lib(m_folders);
    TORVIN_DATUM back;
    ASSERT_TRUE(lib.GetFirst(back));
    EXPECT_EQ(back.name.Str(), "西安80");
    EXPECT_DOUBLE_EQ(back.semiMajorAxis, 6378137.0);
}

TEST_F(DatumLibFile, FilesWithoutRecordsGiveAnEmptyLibrary) {
    // A file that exists but holds no record is read without a notice, unlike a missing file,
    // which the next test shows to be reported.
    for (const char* text : {"", "[END]", "no header here\r\n", "\n\n"}) {
        WriteFile(DefaultFile(kDatumLibFileName), text);
        CDatumLib lib(m_folders);
        TORVIN_DATUM out;
        EXPECT_FALSE(lib.GetFirst(out)) << text;
        EXPECT_EQ(lib.GetCount(), 0);
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DatumLibFile, MissingFileIsReportedAndLeavesTheLibraryEmpty) {
    CDatumLib lib(m_folders);
    EXPECT_EQ(lib.GetCount(), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请先建立一个有效的坐标系统!");
}

TEST_F(DatumLibFile, FilesThatCannotBeReadAreNamedWithTheReason) {
    ExpectEachUnreadableFileNamed<CDatumLib>(kDatumLibFileName, UnreadableLibraryFiles());
}

// A blank line ends the library; the records after it would be lost by the
// next save, so the user hears of it and the old file is kept beside.
TEST_F(DatumLibFile, RecordsAfterABlankLineAreReportedAndKeptAside) {
    // Names in plain ASCII have the same bytes in UTF-8 and GBK, so the kept copy can be compared
    // with `text` directly.
    TORVIN_DATUM a, b;
    a.name = "A";
    b.name = "B";
    std::string text;
    WriteDatumRecord(a, text);
    text += "\r\n";
    WriteDatumRecord(b, text);
    text += "[END]";
    WriteFile(UserFile(kDatumLibFileName), text);
    CDatumLib lib(m_folders);
    ASSERT_EQ(lib.GetCount(), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    TORVIN_DATUM c;
    c.name = "C";
    lib.AddAndSave(c);
    EXPECT_EQ(ReadFile(UserFile("VestrelDatum.ini.bak")), text);
    CDatumLib reread(m_folders);
    // The two are A and C: B stood after the blank line, was not read, and from now on is only in
    // the .bak file.
    EXPECT_EQ(reread.GetCount(), 2);
}

TEST_F(DatumLibFile, TruncatedRecordIsNotAddedAndTheOthersStay) {
    TORVIN_DATUM a;
    a.name = "Whole";
    std::string text;
    WriteDatumRecord(a, text);
    std::string cut;
    WriteDatumRecord(TORVIN_DATUM{}, cut);
    // Half of a record's text ends among its fields, well after the header, and there is no [END]
    // either. The reader has to notice that lines are missing and not add a record filled up with
    // defaults.
    text += cut.substr(0, cut.size() / 2);
    WriteFile(UserFile(kDatumLibFileName), text);
    CDatumLib lib(m_folders);
    ASSERT_EQ(lib.GetCount(), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    lib.AddAndSave(TORVIN_DATUM{});
    EXPECT_EQ(ReadFile(UserFile("VestrelDatum.ini.bak")), text);
}

// Add changes the list in memory only and does not mark it as modified, whereas Update writes the
// file itself.
TEST_F(DatumLibFile, LookupsUpdatesAndTheCurrentRecord) {
    TORVIN_DATUM a, b, dup;
    a.name = "Same";
    a.utmZone = 1;
    dup.name = "Same";
    dup.utmZone = 2;
    b.name = "same";  // names compare with case
    b.utmZone = 3;
    CDatumLib lib(m_folders);
    lib.Add(a);
    lib.Add(dup);
    lib.Add(b);
    EXPECT_FALSE(lib.IsModified());
    int index = -1;
    // With two records of one name the first wins; the second, at index 1, cannot be reached by
    // name.
    ASSERT_TRUE(lib.FindIndex("Same", index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(lib.FindIndex("same", index));
    EXPECT_EQ(index, 2);

    TORVIN_DATUM out;
    out.utmZone = 77;
    TORVIN_DATUM absent;
    absent.name = "Absent";
    EXPECT_FALSE(lib.GetDatum(absent, out));
    // A failed lookup leaves the output record as the caller had it.
    EXPECT_EQ(out.utmZone, 77);
    EXPECT_FALSE(lib.Update(absent));
    EXPECT_EQ(lib.GetCount(), 3);

    TORVIN_DATUM changed = b;
    changed.utmZone = 33;
    ASSERT_TRUE(lib.Update(changed));
    // No Save was called, so the 33 read here shows that Update had already written the library.
    CDatumLib reread(m_folders);
    ASSERT_TRUE(reread.GetDatum(b, out));
    EXPECT_EQ(out.utmZone, 33);

    EXPECT_FALSE(lib.GetCurrent(out));
    ASSERT_TRUE(lib.SetCurrent(a));
    ASSERT_TRUE(lib.GetCurrent(out));
    // Zone 1 and not 2: the current record, too, is the first of the two named "Same".
    EXPECT_EQ(out.utmZone, 1);
    EXPECT_EQ(platform::UserSettings().ReadString("Software\\Keldgnss VX", "NameOfDatum"), "Same");
    // Choosing a name the library does not hold fails and also drops the earlier choice, so
    // GetCurrent has nothing to give afterwards.
    EXPECT_FALSE(lib.SetCurrent(absent));
    EXPECT_FALSE(lib.GetCurrent(out));
    lib.Reload();
    EXPECT_FALSE(lib.GetCurrent(out));
}

TEST_F(DatumLibFile, InstalledDefaultsAreReadButNeverWritten) {
    std::string installed;
    WriteDatumRecord(TORVIN_DATUM{}, installed);
    installed += "[END]";
    WriteFile(DefaultFile(kDatumLibFileName), installed);
    CDatumLib lib(m_folders);
    ASSERT_EQ(lib.GetCount(), 1);
    lib.AddAndSave(Beijing54Gk());
    EXPECT_EQ(ReadFile(DefaultFile(kDatumLibFileName)), installed);
    EXPECT_FALSE(std::filesystem::exists(UserFile("VestrelDatum.ini.bak")));
    CDatumLib reread(m_folders);
    // Two and not three: the save wrote the installed record and the new one to the user's file,
    // which is then read in place of the installed file, not in addition to it.
    EXPECT_EQ(reread.GetCount(), 2);
}

// A save that cannot be written keeps the change pending and the old file whole.
TEST_F(DatumLibFile, UnwritableFolderKeepsTheChangePending) {
    // A plain file under the folder's name makes every write below it fail, whatever rights the
    // test runs with.
    WriteFile(m_folders.user, "a file where the folder should be");
    CDatumLib lib(m_folders);
    lib.AddAndSave(TORVIN_DATUM{});
    EXPECT_TRUE(lib.IsModified());
    EXPECT_FALSE(lib.Save());
    EXPECT_EQ(ReadFile(m_folders.user), "a file where the folder should be");
}

// The closing bracket is part of the match, so "[DATUM2]" is not taken for "[DATUM]" with
// something after it. Text that is no known header, [END] included, gives 0.
TEST(DatumRecordKind, HeaderAnywhereInTheLine) {
    EXPECT_EQ(CDatumLib::GetRecordKind("[DATUM]"), 1);
    EXPECT_EQ(CDatumLib::GetRecordKind("  [DATUM2] x"), 2);
    EXPECT_EQ(CDatumLib::GetRecordKind("x[DATUM3]"), 3);
    EXPECT_EQ(CDatumLib::GetRecordKind("[DATUM4]"), 0);
    EXPECT_EQ(CDatumLib::GetRecordKind("[END]"), 0);
}

// Any cut of a valid file reads without a crash, keeps only whole records
// and reports a cut inside one.
TEST_F(DatumLibFile, EveryCutOfAFileReadsSafely) {
    std::string text;
    WriteDatumRecord(Beijing54Gk(), text);
    WriteDatumRecord(TORVIN_DATUM{}, text);
    text += "[END]";
    // The search starts at 1 to skip the first record's own header at 0, so this is where the
    // second record begins. A cut here or later leaves the first record whole.
    const size_t firstEnd = text.find("[DATUM3]", 1);
    // Runs up to and including the full length, so the uncut file is tried as well. The cuts are
    // by byte and can fall inside a multi-byte character of the name or between CR and LF.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        WriteFile(UserFile(kDatumLibFileName), text.substr(0, cut));
        m_messages.clear();
        CDatumLib lib(m_folders);
        EXPECT_LE(lib.GetCount(), 2) << cut;
        if (cut >= firstEnd) {
            EXPECT_GE(lib.GetCount(), 1) << cut;
        }
    }
}

}  // namespace

namespace {

// Systems no ellipsoid or projection can be are left out when the library
// is read, each named with its value, and the file is kept aside at the
// next save; the systems around them are read. Real systems at the edges of
// what the Earth's ellipsoids and projections hold are read.
TEST_F(DatumLibFile, SystemsOutsideWhatAnEllipsoidOrProjectionCanBeAreRefusedByName) {
    using Edit = void (*)(TORVIN_DATUM&);
    // One edit of an otherwise default record, so that a refusal can only come from the fields it
    // sets.
    struct Case {
        Edit edit;
        const char* refusal;  // empty: read
    };
    // Refusals quote the value with up to ten significant digits, as -298.257223563 becomes
    // -298.2572236, while angles are quoted as their text. An inverse flattening of 0 stands for a
    // sphere and is accepted, though 1 is not. The zone is tried with projection type 2, the UTM
    // one.
    const Case cases[] = {
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 0.0; }, "坐标系“Edge”的椭球长半轴 0 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 1e308; },
         "坐标系“Edge”的椭球长半轴 1e+308 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = -6378137.0; },
         "坐标系“Edge”的椭球长半轴 -6378137 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.inverseFlattening = 1.0; },
         "坐标系“Edge”的扁率倒数 1 超出范围 (0 (圆球) 或 100 到 1000)"},
        {[](TORVIN_DATUM& d) { d.inverseFlattening = -298.257223563; },
         "坐标系“Edge”的扁率倒数 -298.2572236 超出范围 (0 (圆球) 或 100 到 1000)"},
        {[](TORVIN_DATUM& d) { d.scale = 0.0; }, "坐标系“Edge”的中央子午线尺度比 0 超出范围 (0.5 到 1.5)"},
        {[](TORVIN_DATUM& d) { d.scale = 1e300; }, "坐标系“Edge”的中央子午线尺度比 1e+300 超出范围 (0.5 到 1.5)"},
        {[](TORVIN_DATUM& d) { d.projectionType = 40; }, "坐标系“Edge”的投影类型 40 超出范围 (0 到 33)"},
        {[](TORVIN_DATUM& d) { d.projectionType = 2, d.utmZone = 0; }, "坐标系“Edge”的UTM 投影带号 0 超出范围 (1 到 60)"},
        {[](TORVIN_DATUM& d) { d.falseNorthing = 1e300; },
         "坐标系“Edge”的北向加常数 1e+300 超出范围 (绝对值不大于 1000000000 米)"},
        {[](TORVIN_DATUM& d) { d.falseEasting = -2e9; },
         "坐标系“Edge”的东向加常数 -2000000000 超出范围 (绝对值不大于 1000000000 米)"},
        {[](TORVIN_DATUM& d) { d.projectionHeight = 1e6; },
         "坐标系“Edge”的投影面高程 1000000 超出范围 (绝对值不大于 100000 米)"},
        {[](TORVIN_DATUM& d) { d.originLatitudeText = "91:00:00.00000N"; },
         "坐标系“Edge”的原点纬度 91:00:00.00000N 超出范围 (-90° 到 90°)"},
        {[](TORVIN_DATUM& d) { d.centralMeridianText = "400:00:00.00000E"; },
         "坐标系“Edge”的中央子午线 400:00:00.00000E 超出范围 (-360° 到 360°)"},
        // Real systems: Everest 1830 and Krassovsky, a sphere, the UTM scale,
        // a southern false northing, a zone-prefixed easting, a projection
        // plane on a high plateau, a polar origin.
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 6377276.345, d.inverseFlattening = 300.8017; }, ""},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 6378245.0, d.inverseFlattening = 298.3; }, ""},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 6371000.0, d.inverseFlattening = 0.0; }, ""},
        {[](TORVIN_DATUM& d) { d.projectionType = 2, d.scale = 0.9996, d.falseNorthing = 10000000.0; }, ""},
        {[](TORVIN_DATUM& d) { d.falseEasting = 39500000.0, d.projectionHeight = 4500.0; }, ""},
        {[](TORVIN_DATUM& d) { d.originLatitudeText = "90:00:00.00000S", d.centralMeridianText = "180:00:00.00000W"; }, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TORVIN_DATUM before, edge, after;
        before.name = "Before";
        edge.name = "Edge";
        after.name = "After";
        cases[i].edit(edge);
        std::string text;
        // The edited record stands between two good ones, so the test sees both that the reader
        // gets past it and that it keeps what came before.
        for (const TORVIN_DATUM* d : {&before, &edge, &after}) WriteDatumRecord(*d, text);
        text += "[END]";
        WriteFile(UserFile(kDatumLibFileName), text);
        m_messages.clear();
        CDatumLib lib(m_folders);
        int index = -1;
        EXPECT_TRUE(lib.FindIndex("Before", index));
        EXPECT_TRUE(lib.FindIndex("After", index));
        const bool refused = *cases[i].refusal != '\0';
        // Refused means absent from the library altogether, not read with the bad value replaced.
        EXPECT_EQ(lib.FindIndex("Edge", index), !refused);
        if (!refused) {
            EXPECT_TRUE(m_messages.empty()) << m_messages.front();
            continue;
        }
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(std::string(cases[i].refusal) + "，该坐标系未读入"), std::string::npos)
            << m_messages[0];
        EXPECT_NE(m_messages[0].find("(第44行)"), std::string::npos) << m_messages[0];  // the record's header line
        // The refused system is not lost: the next save keeps the file aside.
        std::filesystem::remove(UserFile("VestrelDatum.ini.bak"));
        // The folder is shared by all passes of the loop; with the earlier .bak removed, the copy
        // compared below can only come from this save.
        lib.AddAndSave(TORVIN_DATUM{});
        EXPECT_EQ(ReadFile(UserFile("VestrelDatum.ini.bak")), text);
    }
}

}  // namespace
