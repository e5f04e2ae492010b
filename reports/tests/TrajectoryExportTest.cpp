// The trajectory's DXF plan, GGA sentences and KML document from records filled the way
// the kinematic solver fills them; positions checked against GeographicLib.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/KinematicEpochSolution.h"
#include "model/Record.h"
#include "platform/Text.h"
#include "reports/DxfFile.h"
#include "reports/TrajectoryExport.h"
#include "reports/tests/DxfTestSupport.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

// Radians per degree: the cases are written in degrees, the solution takes its angles in radians.
constexpr double kDeg = 3.141592653589793 / 180.0;

// Keeps every call for later comparison. The range starts at -1, -1, so a writer that never sets
// it cannot pass for one that set 0 to 5.
struct CountingProgress : ITrajectoryProgress {
    void SetRange(int lower, int upper) { range = {lower, upper}; }
    void SetPos(int position) { positions.push_back(position); }
    std::pair<int, int> range{-1, -1};
    std::vector<int> positions;
};

struct EpochCase { int solverCode; int satellites; double latDeg, lonDeg, heightM; int week; double second; float pdop; };

// A record of an absolute position: with the base at the earth's centre the
// record's vector is the rover's ECEF position.
std::unique_ptr<CRecord> MakeRecord(const EpochCase& c, const std::string& marker) {
    KinematicEpochSolution s;
    // The satellite count goes into the upper 16 bits and the solver code into the lower 16: 9
    // satellites with code 4 give 9 x 65536 + 4 = 589828.
    s.typeAndCount = (c.satellites << 16) | c.solverCode;
    s.week = static_cast<uint16_t>(c.week);
    s.secondOfWeek = c.second;
    s.pdop = c.pdop;
    s.latitude = c.latDeg * kDeg;
    s.longitude = c.lonDeg * kDeg;
    s.height = c.heightM;
    auto r = std::make_unique<CRecord>();
    EXPECT_TRUE(r->FillFromSolution(XYZ(), XYZ(), s));
    r->SetMarker(marker);
    return r;
}

// The places cover north and south latitudes and east and west longitudes, so each hemisphere
// letter occurs. The last time, 604799, is the final whole second of a GPS week.
const std::vector<EpochCase> kEpochs = {
    {4, 9, 36.1054321, 140.0871234, 67.123, 1314, 259200.0, 1.7f},    // fixed
    {3, 7, 36.1054400, 140.0871300, 67.200, 1314, 259201.0, 2.1f},    // wide-lane fixed: quality 4
    {8, 6, -33.8567844, 151.2152967, 25.5, 1314, 259202.5, 3.25f},    // extra-wide: quality 4
    {5, 5, 36.1, -0.5, 12.0, 1314, 259203.0, 4.0f},                   // float
    {1, 4, 36.1, 140.1, 80.0, 1314, 604799.0, 9.5f},                  // single
};

class TrajectoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < kEpochs.size(); ++i) {
            // Record 2 has no marker, for the case of an unnamed point. The angle brackets in the
            // others would break the KML if they were written unescaped.
            owned.push_back(MakeRecord(kEpochs[i], i == 2 ? "" : "P<" + std::to_string(i) + ">"));
            // The second value is the record's place in the whole track, counted from 0: 3, 5, 7,
            // 9, 11. The gaps make a writer that numbers by its own loop counter fail.
            source.records.push_back({owned.back().get(), static_cast<int>(2 * i + 3)});
        }
    }
    reporttest::TempFolder folder;
    // Owns the records that the source only points to. It is declared before the source, so it is
    // destroyed after it, and growing the vector moves the owners but not the records.
    std::vector<std::unique_ptr<CRecord>> owned;
    TrajectorySource source;
    CountingProgress progress;
};

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, sep)) out.push_back(field);
    // getline reports no field after a final separator, so the empty one is added here: "a,b,"
    // gives "a", "b" and "". An empty text gives no field at all.
    if (!text.empty() && text.back() == sep) out.emplace_back();
    return out;
}

// Degrees and minutes split two digits before the decimal point, as NMEA
// readers do.
double GgaDegrees(const std::string& value, const std::string& hemisphere) {
    // In "14005.2274" the point is at index 5, so the minutes start at 3 and the value is 140 +
    // 5.2274 / 60. The same rule serves two-digit latitudes and three-digit longitudes.
    const size_t minutes = value.find('.') - 2;
    const double deg = std::stod(value.substr(0, minutes)) + std::stod(value.substr(minutes)) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -deg : deg;
}

TEST_F(TrajectoryFiles, GgaSentencePerRecordWithChecksumQualityAndPosition) {
    const std::string path = (folder.Path() / "track.GGA").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordGga(progress, path, 18, source));
    EXPECT_EQ(progress.range, std::make_pair(0, 5));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4}));

    const std::string text = reporttest::ReadAll(path);
    std::vector<std::string> lines;
    // Collects only lines that end in CR LF. Bytes after the last one are not seen here; the
    // length check below finds them.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), kEpochs.size());
    EXPECT_EQ(text.size(), [&] { size_t n = 0; for (auto& l : lines) n += l.size() + 2; return n; }())
        << "nothing but sentences, each ending in one CR LF";

    // Solver codes 4, 3 and 8 all become quality 4, while 5 and 1 keep their number, so passing
    // the code straight through would fail for records 1 and 2.
    const int expectedQuality[] = {4, 4, 4, 5, 1};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string& s = lines[i];
        ASSERT_EQ(s[0], '$');
        const size_t star = s.rfind('*');
        // The asterisk and two hex digits must close the sentence.
        ASSERT_EQ(star, s.size() - 3);
        unsigned sum = 0;
        // The checksum is the exclusive or of the characters between the dollar sign and the
        // asterisk, with both left out.
        for (size_t k = 1; k < star; ++k) sum ^= static_cast<unsigned char>(s[k]);
        EXPECT_EQ(std::stoul(s.substr(star + 1), nullptr, 16), sum);

        const std::vector<std::string> f = Split(s.substr(1, star - 1), ',');
        ASSERT_GE(f.size(), 10u);
        EXPECT_EQ(f[0], "GPGGA");
        // 1e-8 degrees of latitude is about a millimetre on the ground, so the minutes need enough
        // decimals to keep that.
        EXPECT_NEAR(GgaDegrees(f[2], f[3]), kEpochs[i].latDeg, 1e-8);
        EXPECT_NEAR(GgaDegrees(f[4], f[5]), kEpochs[i].lonDeg, 1e-8);
        EXPECT_EQ(std::stoi(f[6]), expectedQuality[i]);
        EXPECT_EQ(std::stoi(f[7]), kEpochs[i].satellites);
        // One decimal can be off by 0.05, as with 3.25; the extra 0.001 absorbs floating-point
        // error.
        EXPECT_NEAR(std::stod(f[8]), kEpochs[i].pdop, 0.051) << "the PDOP stands in the HDOP field, one decimal";
    }
}

TEST_F(TrajectoryFiles, GgaOfNoRecordsIsAnEmptyFileAndAnUnwritablePathFails) {
    source.records.clear();
    const std::string path = (folder.Path() / "empty.GGA").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordGga(progress, path, 18, source));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The folder "missing" is never created, so the file cannot be opened and the writer has to
    // report it.
    EXPECT_FALSE(TrajectoryExporter::WriteRecordGga(progress, (folder.Path() / "missing" / "x.GGA").string(), 18, source));
}

TEST_F(TrajectoryFiles, DxfPlanHasTextAndPointPerRecordAndTheBaseStation) {
    source.hasBase = true;
    source.baseName = "BASE&1";
    source.baseNorth = 3996000.25;
    source.baseEast = 500100.5;
    source.baseHeight = 44.0;
    // Not const: the writer takes the path by reference and appends ".dxf" when that ending is
    // absent, so the caller learns the name really used.
    std::string path = (folder.Path() / "plan").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordDxf(progress, path, source));
    EXPECT_EQ(path, (folder.Path() / "plan.dxf").string());
    EXPECT_EQ(progress.positions.size(), kEpochs.size());

    const dxftest::Groups groups = dxftest::ReadFile(path);
    const auto texts = dxftest::Entities(groups, "TEXT");
    const auto points = dxftest::Entities(groups, "POINT");
    ASSERT_EQ(points.size(), kEpochs.size() + 1);
    // Four named records plus the base station make five texts; that this equals the number of
    // records is a coincidence of the data.
    ASSERT_EQ(texts.size(), kEpochs.size()) << "the unnamed record has a point only";
    for (const auto& t : texts) {
        // DXF group codes: 8 is the layer, 7 the text style, 62 the colour, 6 the line type, 1 the
        // text itself, 10, 20 and 30 the coordinates, 40 the text height.
        EXPECT_EQ(dxftest::ValueOf(t, 8), "Map_Text");
        EXPECT_EQ(dxftest::ValueOf(t, 7), "Style1");
        EXPECT_EQ(dxftest::ValueOf(t, 62), "") << "colour by layer";
        EXPECT_EQ(dxftest::ValueOf(t, 6), "") << "no line type group";
    }
    for (const auto& p : points) EXPECT_EQ(dxftest::ValueOf(p, 8), "Map");
    // Markup characters stay as they are here, since DXF text needs no entities.
    EXPECT_EQ(dxftest::ValueOf(texts[0], 1), "P<0>");
    EXPECT_EQ(dxftest::ValueOf(texts.back(), 1), "BASE&1");

    // x east, y north, z height: the grid position of the record's own place.
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double x, y, z;
    wgs.Forward(kEpochs[0].latDeg, kEpochs[0].lonDeg, kEpochs[0].heightM, x, y, z);
    // The expected grid values come from the project's own BLH and NEH with their default
    // settings. This compares the exporter with those classes; the outside library supplies only
    // the ECEF point.
    BLH geodetic(XYZ(x, y, z));
    NEH grid;
    grid.GeodeticToGrid(geodetic.B, geodetic.L, geodetic.H);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(points[0], 10)), grid.E, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(points[0], 20)), grid.N, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(points[0], 30)), grid.H, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(texts[0], 10)), grid.E, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(texts[0], 40)), 0.3, 1e-9);
    // The base is given as grid coordinates and is written unprojected with six decimals, east as
    // x and north as y.
    EXPECT_EQ(dxftest::ValueOf(points.back(), 10), "500100.500000");
    EXPECT_EQ(dxftest::ValueOf(points.back(), 20), "3996000.250000");
}

TEST_F(TrajectoryFiles, DxfOfNoRecordsHoldsTheTablesAndOnlyTheBaseStation) {
    source.records.clear();
    source.hasBase = true;
    source.baseName = "B1";
    std::string path = (folder.Path() / "empty.DxF").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordDxf(progress, path, source));
    EXPECT_EQ(path, (folder.Path() / "empty.DxF").string()) << "a .DXF ending in any case is kept";
    const dxftest::Groups groups = dxftest::ReadFile(path);
    EXPECT_EQ(dxftest::Entities(groups, "LAYER").size(), 4u);
    EXPECT_EQ(dxftest::Entities(groups, "LTYPE").size(), 1u);
    EXPECT_EQ(dxftest::Entities(groups, "STYLE").size(), 1u);
    EXPECT_EQ(dxftest::Entities(groups, "TEXT").size(), 1u);
    EXPECT_EQ(dxftest::Entities(groups, "POINT").size(), 1u);
    ASSERT_FALSE(groups.empty());
    // The end marker must be the very last group; a file cut short would lack it.
    EXPECT_EQ(groups.back(), (dxftest::Group{0, "EOF"}));
}

TEST_F(TrajectoryFiles, DxfReplacesAnOlderFileAndWithoutABaseStationMarksNoBase) {
    std::string path = (folder.Path() / "old.dxf").string();
    // Old content that has to vanish completely: any left over would disturb the groups read back
    // below.
    reporttest::WriteAll(path, "stale");
    ASSERT_TRUE(TrajectoryExporter::WriteRecordDxf(progress, path, source));
    const dxftest::Groups groups = dxftest::ReadFile(path);
    // The fixture leaves hasBase at its default, so the number of points equals the number of
    // records.
    EXPECT_EQ(dxftest::Entities(groups, "POINT").size(), kEpochs.size());

    std::string unwritable = (folder.Path() / "missing" / "x.dxf").string();
    EXPECT_FALSE(TrajectoryExporter::WriteRecordDxf(progress, unwritable, source));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

}  // namespace

namespace {

// The numbers that follow a label at the start of a line, in file order.
std::vector<double> Values(const std::string& text, const std::string& label) {
    std::vector<double> out;
    // The line break in front of the label keeps out matches in the middle of a line. stod stops
    // at the first character that is not part of the number, so whatever follows it does no harm.
    for (size_t at = text.find("\n" + label); at != std::string::npos; at = text.find("\n" + label, at + 1))
        out.push_back(std::stod(text.substr(at + 1 + label.size())));
    return out;
}

std::string XPath(const std::filesystem::path& file, const std::string& expression) {
    // The expression stands in double quotes for the shell and must use single quotes inside.
    // Without xmllint the result is an empty text, so callers check for the tool first.
    const auto run = reporttest::RunTool("xmllint", "--xpath \"" + expression + "\"", file);
    return run ? platform::TrimRight(run->output) : std::string();
}

TEST_F(TrajectoryFiles, KmlIsWellFormedWithAPlacemarkPerRecordAndTheTrackLine) {
    const std::filesystem::path path = folder.Path() / "track.kml";
    ASSERT_TRUE(TrajectoryExporter::WriteRecordKml(progress, path.string(), source));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4}));
    const std::string text = reporttest::ReadAll(path);
    // Compares the first line end only: the first LF must come right after the first CR.
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "CR LF line ends";

    const auto lint = reporttest::RunTool("xmllint", "--noout", path);
    // Skipping leaves the test at once, so the position checks below also run only where xmllint
    // is installed.
    if (!lint) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lint->status, 0) << lint->output;
    // KML elements live in a namespace, which a plain element name in XPath would not match;
    // local-name() ignores it. Six placemarks are the five records and the track line.
    EXPECT_EQ(XPath(path, "count(//*[local-name()='Placemark'])"), "6");
    EXPECT_EQ(XPath(path, "count(//*[local-name()='Placemark']/*[local-name()='Point'])"), "5");
    EXPECT_EQ(XPath(path, "string(//*[local-name()='Placemark'][1]/*[local-name()='name'])"), "3")
        << "named by the position in the whole track";
    // The fifth record's place is 2 x 4 + 3 = 11. KML prints the place as stored, from 0, whereas
    // the CSV adds 1.
    EXPECT_EQ(XPath(path, "string(//*[local-name()='Placemark'][5]/*[local-name()='name'])"), "11");

    // Positions against GeographicLib's geodetic form of the same ECEF point.
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    // The labels must be spelled exactly as the document writes them, or the lists stay empty and
    // the size check fails.
    const std::vector<double> lon = Values(text, "LongiTude"), lat = Values(text, "LatiTude"), h = Values(text, "Hight");
    ASSERT_EQ(lon.size(), kEpochs.size());
    std::string line = "<coordinates>";
    for (size_t i = 0; i < kEpochs.size(); ++i) {
        double x, y, z, b, l, hh;
        wgs.Forward(kEpochs[i].latDeg, kEpochs[i].lonDeg, kEpochs[i].heightM, x, y, z);
        wgs.Reverse(x, y, z, b, l, hh);
        EXPECT_NEAR(lat[i], b, 1e-9);
        EXPECT_NEAR(lon[i], l, 1e-9);
        EXPECT_NEAR(h[i], hh, 1e-4);
        // The longest text here is 13 + 29 + 14 = 56 characters, so 64 bytes hold it with its
        // terminator; more decimals or a longer tag need a larger buffer.
        char pair[64];
        // Built from the numbers read back from the labels, not from the cases, so labels and
        // coordinates must agree to ten decimals.
        std::snprintf(pair, sizeof pair, "%.10f,%.10f ", lon[i], lat[i]);
        line += pair;
        std::snprintf(pair, sizeof pair, "<coordinates>%.10f,%.10f</coordinates>", lon[i], lat[i]);
        EXPECT_NE(text.find(pair), std::string::npos) << "the point: longitude, latitude, no height";
    }
    // Each pair ends in a blank, so one also stands before the closing tag.
    EXPECT_NE(text.find(line + "</coordinates>"), std::string::npos) << "the track line through every record";
}

TEST_F(TrajectoryFiles, KmlOfOneRecordAndOfNoneStaysWellFormed) {
    // The order matters: resize may only shrink here, since growing would add entries without a
    // record.
    for (size_t keep : {size_t{1}, size_t{0}}) {
        source.records.resize(keep);
        const std::filesystem::path path = folder.Path() / ("n" + std::to_string(keep) + ".kml");
        ASSERT_TRUE(TrajectoryExporter::WriteRecordKml(progress, path.string(), source));
        const auto lint = reporttest::RunTool("xmllint", "--noout", path);
        if (!lint) GTEST_SKIP() << "xmllint is not installed";
        EXPECT_EQ(lint->status, 0) << lint->output;
        // One record still gets a track line, with a single position; with no record the element
        // is left out.
        EXPECT_EQ(XPath(path, "count(//*[local-name()='LineString'])"), keep == 1 ? "1" : "0");
        EXPECT_EQ(XPath(path, "count(//*[local-name()='Point'])"), std::to_string(keep));
    }
    EXPECT_FALSE(TrajectoryExporter::WriteRecordKml(progress, (folder.Path() / "no" / "x.kml").string(), source));
}

}  // namespace

namespace {

// RFC 4180 reading of one CSV file: records of fields, CR LF line ends.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    // Starts with one open row, so fields can be added before any line end has been seen.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and the second is skipped. This test
            // must come before the one for a closing quote, or the field would end too early.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);  // after the last comma: empty
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The last CR LF has opened a row that nothing fills, and it is dropped here. The reader
    // relies on that: a text without a final line end would lose its last record.
    rows.pop_back();
    return rows;
}

// Calendar texts of a GPS week and second less an offset, from the
// standard library's civil calendar.
std::string CalendarDate(int week, double second, int leap) {
    using namespace std::chrono;
    // GPS weeks count from 6 January 1980. The fraction of a second is cut off, and a negative
    // rest is fine: second 5 less 18 gives -13, which falls in the week before.
    const auto t = sys_days{year{1980} / 1 / 6} + days{7 * week} + seconds{static_cast<long>(second) - leap};
    // floor goes down to the start of the day even for a negative rest.
    const year_month_day d{floor<days>(t)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return text;
}

// The times are UTC: GPS time less the leap seconds, under "Date" and "Time".
TEST_F(TrajectoryFiles, CsvReadsBackWithHeaderTrackNumbersUtcTimesAndPositions) {
    // The source points to this same record, so the change reaches the export without rebuilding
    // anything.
    owned[1]->SetMarker("pole, \"north\"");
    const std::string path = (folder.Path() / "track.csv").string();
    // PDOP is not among the default columns; adding it shifts those after it by one, and the
    // column indexes below count it in.
    const TrajectoryColumnMask mask = kDefaultTrajectoryColumns | (1u << kColumnPdop);
    ASSERT_TRUE(TrajectoryExporter::WriteRecordCsv(progress, path, 13, mask, 0, source));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4}));

    const auto rows = ReadCsv(reporttest::ReadAll(path));
    ASSERT_EQ(rows.size(), kEpochs.size() + 1);
    const std::vector<std::string>& head = rows[0];
    ASSERT_EQ(head.size(), 25u) << "24 columns, each ending in a comma";
    EXPECT_EQ(head[0], "No.");
    EXPECT_EQ(head[1], "Date");
    EXPECT_EQ(head[2], "Time");
    EXPECT_EQ(head[3], "Marker");
    EXPECT_EQ(head[5], "RMS");
    EXPECT_EQ(head[6], "PDOP");
    EXPECT_EQ(head[10], "Ant.H");
    EXPECT_EQ(head[22], "GAL");
    EXPECT_EQ(head[23], "Leaps");
    EXPECT_EQ(head[24], "");

    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    for (size_t i = 0; i < kEpochs.size(); ++i) {
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), head.size());
        // The stored place is 2i + 3, counted from 0, so the first record reads 4.
        EXPECT_EQ(row[0], std::to_string(2 * i + 4)) << "the position in the whole track, from 1";
        EXPECT_EQ(row[1], CalendarDate(kEpochs[i].week, kEpochs[i].second, 13));
        double x, y, z, b, l, h;
        wgs.Forward(kEpochs[i].latDeg, kEpochs[i].lonDeg, kEpochs[i].heightM, x, y, z);
        wgs.Reverse(x, y, z, b, l, h);
        EXPECT_NEAR(std::stod(row[7]), b, 1e-9);
        EXPECT_NEAR(std::stod(row[8]), l, 1e-9);
        EXPECT_NEAR(std::stod(row[9]), h, 1e-3);
        EXPECT_EQ(row[18], std::to_string(kEpochs[i].satellites));
        // The last column repeats the leap seconds passed to the writer.
        EXPECT_EQ(row[23], "13");
    }
    // Row 0 is the header, so record 1 is in row 2.
    EXPECT_EQ(rows[2][3], "pole, \"north\"") << "a marker with a comma and quotes stays one field";
    EXPECT_EQ(rows[1][2].substr(0, 8), "23:59:47") << "259200 s less 13 leap seconds";
}

TEST_F(TrajectoryFiles, CsvTimeBeforeTheWeekStartBelongsToTheWeekBefore) {
    // Second 5 of week 1315 less 18 leap seconds is 13 seconds before the week begins: 23:59:47 on
    // the last day of week 1314.
    owned.push_back(MakeRecord({4, 9, 36.0, 140.0, 1.0, 1315, 5.0, 1.0f}, "early"));
    source.records = {{owned.back().get(), 0}};
    const std::string path = (folder.Path() / "early.csv").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordCsv(progress, path, 18, kDefaultTrajectoryColumns, 0, source));
    const auto rows = ReadCsv(reporttest::ReadAll(path));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], CalendarDate(1315, 5.0, 18));
    EXPECT_EQ(rows[1][2].substr(0, 8), "23:59:47");
}

TEST_F(TrajectoryFiles, CsvWithNoColumnsIsBareLineEndsAndNoRecordsOnlyTheHeader) {
    const std::string path = (folder.Path() / "bare.csv").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordCsv(progress, path, 18, 0, 1, source));
    // Six line ends: the header and five records. With no column chosen there is not even a comma,
    // but each line is still written.
    EXPECT_EQ(reporttest::ReadAll(path), "\r\n\r\n\r\n\r\n\r\n\r\n");
    source.records.clear();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordCsv(progress, path, 18, 1u << kColumnIndex, 1, source));
    EXPECT_EQ(reporttest::ReadAll(path), "No.,\r\n");
    EXPECT_FALSE(TrajectoryExporter::WriteRecordCsv(progress, (folder.Path() / "no" / "x.csv").string(), 18, 0, 1,
                                                    source));
}

struct PathCase { int mode; int kind; int format; const char* name; };
class ExportPath : public ::testing::TestWithParam<PathCase> {};
TEST_P(ExportPath, FolderNameModeSuffixAndExtension) {
    const PathCase c = GetParam();
    // An empty name in a case means that no path can be composed, so the whole result must be
    // empty and not just the folder.
    EXPECT_EQ(TrajectoryExporter::ComposeExportPath("/p/Report/Dynamic Baseline/", "B1-R1", c.mode, c.kind, c.format),
              c.name[0] ? std::string("/p/Report/Dynamic Baseline/") + c.name : std::string());
}
// Mode 0 adds a hyphen, 1 " PPK-" and 2 " Event-". Kinds 0 to 4 give LL, PJ, RC, RD and XYZ, and
// the unknown 9 gives UN. Formats 0 to 4 pick csv, html, dxf, kml and GGA; outside them, as with 5
// and -1, there is no path.
INSTANTIATE_TEST_SUITE_P(Table, ExportPath, ::testing::Values(
    PathCase{0, 0, 0, "B1-R1-LL基线报告.csv"}, PathCase{1, 1, 3, "B1-R1 PPK-PJ基线报告.kml"},
    PathCase{2, 2, 0, "B1-R1 Event-RC基线报告.csv"}, PathCase{0, 3, 2, "B1-R1-RD基线报告.dxf"},
    PathCase{0, 4, 4, "B1-R1-XYZ基线报告.GGA"}, PathCase{0, 9, 1, "B1-R1-UN基线报告.html"},
    PathCase{0, 0, 5, ""}, PathCase{0, 0, -1, ""}));

// Slashes in the baseline name become underscores, while the folder argument keeps its own.
TEST(ExportPathName, ABaselineNameStaysOneComponentInsideTheFolder) {
    EXPECT_EQ(TrajectoryExporter::ComposeExportPath("/p/", "../a/b", 0, 0, 0), "/p/.._a_b-LL基线报告.csv");
}

}  // namespace

namespace {

// The sentence's UTC follows the project's leap seconds, not a fixed 18.
TEST_F(TrajectoryFiles, GgaTimeIsUtcByTheProjectsLeapSeconds) {
    // Returns the UTC time of the first sentence as seconds of the day, from a separate file for
    // each leap second value.
    auto firstTime = [&](int leapSeconds) {
        const std::string path = (folder.Path() / ("leap" + std::to_string(leapSeconds) + ".GGA")).string();
        EXPECT_TRUE(TrajectoryExporter::WriteRecordGga(progress, path, leapSeconds, source));
        const std::string text = reporttest::ReadAll(path);
        const std::vector<std::string> f = Split(text.substr(1, text.find('*') - 1), ',');
        const std::string& t = f.at(1);  // hhmmss.ss
        return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(2, 2)) * 60 + std::stod(t.substr(4));
    };
    const double with18 = firstTime(18), with13 = firstTime(13);
    // The first record lies at midnight GPS time, so the results are 86382 and 86387, 5 seconds
    // apart. Adding a day before fmod keeps the difference positive if only one of the times
    // passes midnight.
    EXPECT_NEAR(std::fmod(with13 - with18 + 86400.0, 86400.0), 5.0, 1e-6);
}

}  // namespace
