// The station exports read back by independent readers: Python's XML and
// CSV modules and a small DXF group-code reader, run from the test. Station
// names carry what each format must escape.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "document/ExportText.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"
#include "platform/Settings.h"

namespace {

using doctest::RecordingProgress;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

// The tests export a two-station project as KML, CSV and DXF, and compare what separate Python
// scripts read from the files with values taken from the document. The fixture imports the
// observation pair and writes the reader scripts into the scenario's root folder. An export test
// then renames stations, exports, and passes the file to its script through RunPython. Scripts
// print text as hex, which has no spaces, so Fields can split a line on white space and FromHex
// can restore the exact bytes. Two further tests call the escaping functions directly and start a
// KML viewer.
constexpr double kDegrees = 57.29577951308232;

// Two digits make one byte: "e7ab99" gives the three UTF-8 bytes of 站. A last unpaired digit is
// ignored, so the "-" that the CSV script prints for an empty cell comes back as an empty string.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs the Python script on the file; its output lines.
std::vector<std::string> RunPython(const fs::path& script, const fs::path& file) {
    // Single quotes keep spaces in either path from splitting the argument; neither path may hold
    // a single quote itself.
    const std::string command = "python3 '" + script.string() + "' '" + file.string() + "'";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    // Without a pipe the list stays empty, and the caller's check on the number of lines fails.
    if (!pipe) return lines;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    // The output is read to its end before closing, so the script is never blocked on a full pipe.
    // A Python exception, such as a parse error, gives a non-zero status and fails the test here.
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << text;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs of white space count as one separator, so an empty value would vanish and shift the fields
// after it.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string s; in >> s;) f.push_back(s);
    return f;
}

// Prints one P line for each named placemark, with the commas of its coordinates turned into
// spaces, and one L line with the number of points for each line string. Malformed XML raises an
// exception, which RunPython sees as a failed exit status.
constexpr const char* kKmlReader = R"(import sys, xml.etree.ElementTree as ET
k = '{http://www.opengis.net/kml/2.2}'
root = ET.parse(sys.argv[1]).getroot()
for pm in root.iter(k + 'Placemark'):
    name = pm.find(k + 'name')
    point = pm.find(k + 'Point/' + k + 'coordinates')
    line = pm.find(k + 'LineString/' + k + 'coordinates')
    if name is not None:
        print('P', name.text.encode().hex(), point.text.strip().replace(',', ' '))
    if line is not None:
        print('L', len(line.text.split()))
)";

// Opening with newline='' leaves line ends to the csv module. An empty cell prints as "-" so that
// the cells after it keep their index.
constexpr const char* kCsvReader = R"(import sys, csv
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    for row in csv.reader(f):
        print(' '.join(x.encode().hex() or '-' for x in row))
)";

// Group code and value pairs; the entities' TEXT and POINT values.
constexpr const char* kDxfReader = R"(import sys
lines = open(sys.argv[1], encoding='utf-8', newline='').read().split('\n')
lines = [l.rstrip('\r') for l in lines]
pairs = [(int(lines[i].strip()), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
section, entity = None, None
def flush(e):
    if e and e['kind'] == 'TEXT': print('TEXT', e[1].encode().hex(), e[10], e[20])
    if e and e['kind'] == 'POINT': print('POINT', e[10], e[20], e[30])
for code, value in pairs:
    if code == 0:
        flush(entity); entity = None
        if value in ('TEXT', 'POINT') and section == 'ENTITIES': entity = {'kind': value}
        if value == 'EOF': print('EOF')
    elif code == 2 and entity is None: section = value
    elif entity is not None: entity[code] = value
)";

class ExportTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // A skip raised in the base SetUp leaves only that function, so this one has to return by
        // itself.
        if (IsSkipped()) return;
        NewProject(m_doc, m_project / "net.vtj");
        RecordingProgress progress;
        Import(m_doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        // The tests address stations 0 and 1 without further checks.
        ASSERT_EQ(m_doc.GetStationCount(), 2);
        // The first entry fixes the element type as a pair of C strings; the braced entries after
        // it are converted to that type.
        for (const auto& [name, text] : {std::pair{"read_kml.py", kKmlReader}, {"read_csv.py", kCsvReader}, {"read_dxf.py", kDxfReader}})
            WriteFile(m_root / name, text);
    }

    struct Expected {
        std::string name;
        // B and L are in radians. The lower-case h is the height of the geodetic position, the
        // capital H the one that comes with the grid coordinates.
        double B, L, h, N, E, H;
    };
    // Reads the stations as they are at the call, so names set earlier in the test are included.
    std::vector<Expected> ExpectedStations() {
        std::vector<Expected> out;
        for (int i = 0; i < m_doc.GetStationCount(); ++i) {
            const CStation* s = m_doc.GetStation(i);
            Expected e{s->GetName(), s->GetPosition().B, s->GetPosition().L, s->GetPosition().H, 0, 0, 0};
            // Takes B, L and h and fills N, E and H, which start at zero. The check below
            // therefore also catches a conversion that leaves them untouched: the meridian arc to
            // 35 degrees is about 3.87 million metres. It is an EXPECT because ASSERT cannot be
            // used in a function that returns a value.
            s->ComputeGridCoordinates(m_doc.GetProjectGeodesy(), e.B, e.L, e.h, e.N, e.E, e.H);
            EXPECT_GT(e.N, 3000000.0) << "a grid position at 35 degrees north";
            out.push_back(e);
        }
        return out;
    }

    // GoogleTest builds a new fixture for each test, so names set in one test do not reach
    // another.
    CVestrelDoc m_doc;
};

TEST_F(ExportTest, KmlParsesWithNamesAndCoordinatesIntact) {
    // The first name mixes markup characters, both quotes and the CDATA end mark; the second has
    // two end marks in a row.
    const std::string names[] = {"<站&B]]>\"x'", "a]]>]]>b"};
    for (int i = 0; i < 2; ++i) m_doc.GetStation(i)->SetName(names[i]);
    ASSERT_TRUE(m_doc.OnExportKml());
    const fs::path kml = m_project / "net.kml";
    EXPECT_EQ(m_doc.GetLastKmlPath(), kml.string());
    EXPECT_EQ(m_messages.back(), kml.string() + ".    OK!");
    const auto lines = RunPython(m_root / "read_kml.py", kml);
    // Two P lines and one L line.
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const auto f = Fields(lines[static_cast<size_t>(i)]);
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(FromHex(f[1]), names[i]);
        const BLH p = m_doc.GetStation(i)->GetPosition();
        // KML puts longitude before latitude, in degrees, while the document holds radians. A
        // tolerance of 1e-10 degrees is about 0.01 mm on the ground, so a file with too few
        // decimals fails.
        EXPECT_NEAR(std::stod(f[2]), p.L * kDegrees, 1e-10);
        EXPECT_NEAR(std::stod(f[3]), p.B * kDegrees, 1e-10);
    }
    EXPECT_EQ(lines[2], "L 2") << "the last placemark's line runs through every station";
}

TEST_F(ExportTest, CsvCellsSurviveCommasQuotesAndFormulas) {
    // Both names need CSV quoting, but only the first starts with a character that a spreadsheet
    // takes as a formula.
    const std::string names[] = {"=HYPERLINK(\"x\"),1", "a \"b\", c"};
    for (int i = 0; i < 2; ++i) m_doc.GetStation(i)->SetName(names[i]);
    ASSERT_TRUE(m_doc.OnExportCsv());
    const auto expected = ExpectedStations();
    const auto lines = RunPython(m_root / "read_csv.py", m_project / "net.csv");
    // By index: 0 is a header, 1 and 2 the geodetic rows, 3 a separator, 4 a header, 5 and 6 the
    // grid rows, 7 a separator, 8 a header, 9 and 10 the last block.
    ASSERT_EQ(lines.size(), 11u) << "three headers, two separators, three rows of two stations";
    EXPECT_EQ(FromHex(Fields(lines[0])[0]), "站点");
    EXPECT_EQ(Fields(lines[3]), (std::vector<std::string>{"-", "-", "-", "-"})) << "the ,,, separator";
    for (int i = 0; i < 2; ++i) {
        const std::string shown = i == 0 ? "'" + names[0] : names[1];
        const auto grid = Fields(lines[static_cast<size_t>(5 + i)]);
        ASSERT_EQ(grid.size(), 4u);
        EXPECT_EQ(FromHex(grid[0]), shown) << "a leading = is neutralised, the rest kept";
        // Half a unit of the fourth decimal: a cell rounded to four decimals passes, one rounded
        // to three generally does not.
        EXPECT_NEAR(std::stod(FromHex(grid[1])), expected[static_cast<size_t>(i)].N, 0.00005);
        EXPECT_NEAR(std::stod(FromHex(grid[2])), expected[static_cast<size_t>(i)].E, 0.00005);
        EXPECT_NEAR(std::stod(FromHex(grid[3])), expected[static_cast<size_t>(i)].H, 0.00005);
        const auto geo = Fields(lines[static_cast<size_t>(1 + i)]);
        ASSERT_EQ(geo.size(), 4u);
        EXPECT_NEAR(std::stod(FromHex(geo[3])), expected[static_cast<size_t>(i)].h, 0.00005);
        EXPECT_EQ(FromHex(Fields(lines[static_cast<size_t>(9 + i)])[0]), shown);
    }
}

TEST_F(ExportTest, DxfTextsAreOneLineAndPointsSitAtTheGridCoordinates) {
    // Written as it stands, this name would put a group code 0 with the value EOF on lines of
    // their own, which a DXF reader takes as the end of the file.
    m_doc.GetStation(0)->SetName("A\r\n0\r\nEOF");
    ASSERT_TRUE(m_doc.OnExportDxf());
    const auto expected = ExpectedStations();
    const auto lines = RunPython(m_root / "read_dxf.py", m_project / "net.dxf");
    std::vector<std::vector<std::string>> texts, points;
    int eof = 0;
    for (const std::string& l : lines) {
        const auto f = Fields(l);
        if (f[0] == "TEXT") texts.push_back(f);
        if (f[0] == "POINT") points.push_back(f);
        eof += f[0] == "EOF";
    }
    EXPECT_EQ(eof, 1) << "a name cannot end the file early";
    ASSERT_EQ(points.size(), 2u);
    ASSERT_GE(texts.size(), 2u);
    // The station names are the last two texts, in station order; other texts may come before
    // them. Only the line breaks are dropped from the name, so "0" and "EOF" stay as plain
    // letters.
    EXPECT_EQ(FromHex(texts[texts.size() - 2][1]), "A0EOF");
    for (size_t i = 0; i < 2; ++i) {
        // X is the easting and Y the northing, the reverse of the N, E order used in the document.
        EXPECT_NEAR(std::stod(points[i][1]), expected[i].E, 1e-6);
        EXPECT_NEAR(std::stod(points[i][2]), expected[i].N, 1e-6);
        EXPECT_NEAR(std::stod(points[i][3]), expected[i].H, 1e-6);
    }
}

// A folder of that name makes the open fail for every user, including root, whom file permissions
// would not stop.
TEST_F(ExportTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile) {
    fs::create_directories(m_project / "net.csv");  // a folder in the file's place
    EXPECT_FALSE(m_doc.OnExportCsv());
    EXPECT_EQ(m_messages.back(), (m_project / "net.csv").string() + " 无法创建!");
}

TEST(ExportText, EachFormatGetsItsSafeForm) {
    using namespace exporttext;
    // The ampersands of the inserted entities are not escaped a second time.
    EXPECT_EQ(XmlEscape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&apos;");
    // The end mark is split over two sections: the first closes after "]]", the second begins with
    // ">". A parser joins them back to "x]]>y".
    EXPECT_EQ(Cdata("x]]>y"), "<![CDATA[x]]]]><![CDATA[>y]]>");
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("+1"), "'+1");
    EXPECT_EQ(CsvField("@a"), "'@a");
    // The apostrophe is added before the quoting, so it lands inside the quotes and is part of the
    // cell's text.
    EXPECT_EQ(CsvField("-a,b"), "\"'-a,b\"");
    EXPECT_EQ(DxfText("a\tb\r\nc"), "abc");
    // The byte 0xFF never occurs in UTF-8; it becomes a single question mark and the valid
    // character after it is kept.
    EXPECT_EQ(CleanUtf8("a\xff站"), "a?站");
    EXPECT_EQ(PathComponent("../x/y"), ".._x_y");
    // Dots are kept inside a longer name, but ".." alone would mean the parent folder and gets a
    // prefix.
    EXPECT_EQ(PathComponent(".."), "_..");
    EXPECT_EQ(PathComponent(""), "_");
}

// The viewer: an argument vector, never a shell; a configured viewer must
// be an absolute path of an executable; only ".kml" files open.
TEST_F(ExportTest, TheKmlViewerIsAnExecutableStartedWithTheFileAsItsArgument) {
    EXPECT_EQ(m_doc.GetGoogleEarthPath(), "");
    EXPECT_FALSE(platform::UserSettings().ReadString("Software\\Keldgnss VX", "GoogleEarthPath"))
        << "reading creates nothing";
    EXPECT_FALSE(m_doc.SetGoogleEarthPath("relative/viewer"));
    // The project file exists and its path is absolute, so the missing execute permission decides.
    EXPECT_FALSE(m_doc.SetGoogleEarthPath((m_project / "net.vtj").string())) << "not executable";
    const fs::path viewer = m_root / "viewer.sh";
    const fs::path seen = m_root / "seen.txt";
    // The viewer writes aside and renames: the file stands whole once it is there.
    WriteFile(viewer, "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen.string() + ".part' && mv '" + seen.string() +
                          ".part' '" + seen.string() + "'\n");
    fs::permissions(viewer, fs::perms::owner_all);
    ASSERT_TRUE(m_doc.SetGoogleEarthPath(viewer.string()));
    EXPECT_TRUE(m_doc.IsModified());

    std::string error;
    EXPECT_FALSE(m_doc.OpenKmlInViewer((m_project / "kml.txt").string(), &error));
    // A shell would run the touch and leave a file x in the current folder, which the last check
    // looks for. The upper-case extension must be accepted too.
    const fs::path odd = m_project / "a;$(touch x) 'b'.KML";
    WriteFile(odd, "<kml/>");
    ASSERT_TRUE(m_doc.OpenKmlInViewer(odd.string(), &error)) << error;
    // However long a loaded machine takes to start it; only a viewer that
    // never runs fails.
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !fs::exists(seen) && std::chrono::steady_clock::now() < limit;)
        ::usleep(10000);
    EXPECT_EQ(ReadFile(seen), odd.string()) << "the path arrives as one argument, unchanged";
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

}  // namespace
