// The coordinate conversion dialog and the coordinate-system manager, driven
// through their logic: conversions against PROJ (cs2cs values in
// tests/fixtures/convert_cases.csv, regenerate with make_convert_fixture.py),
// what the manager writes into the datum library, what Cancel leaves, the
// record the conversion dialog hands over and its layout rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "CoordsTestSupport.h"
#include "coords/ProjectionDispatch.h"
#include "ui/coords/dialogs/CoordDialogs.h"
#include "ui/coords/dialogs/DatumManagerModel.h"
#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "document/DatumLib.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/TimeSystemSupport.h"
#include "processing/Geodetic.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/ui/MessageBoxHandler.h"

namespace {

namespace fs = std::filesystem;
using coordstest::kDeg;

// One fixture line: the system, a geodetic point in degrees and the grid coordinates expected for
// it.
struct ConvertCase {
    std::string name;
    TORVIN_DATUM datum;
    double lat, lon, h;
    double north, east, height;
};

// Eight decimals of a degree are about a millimetre on the ground, fine enough for the origin and
// meridian texts. Heights use it too, with four decimals.
std::string DegreesText(double degrees, int decimals = 8) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, degrees);
    return text;
}

// A line is a name followed by 19 numbers: 0 to 12 describe the system, 13 to 15 are the input
// point and 16 to 18 the expected northing, easting and height.
std::vector<ConvertCase> ReadConvertCases() {
    std::ifstream in(coordstest::FixturePath("convert_cases.csv"));
    std::vector<ConvertCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::getline(fields, name, ',');
        std::vector<double> v;
        // atof turns a field that is no number into 0, so only the number of fields is checked,
        // not their content.
        for (std::string f; std::getline(fields, f, ',');) v.push_back(std::atof(f.c_str()));
        // A line with another number of values is passed over silently. The tests notice lost
        // cases through their own asserts on the number of cases and on the zone.
        if (v.size() != 19) continue;
        ConvertCase c;
        c.name = name;
        TORVIN_DATUM& d = c.datum;
        d.name = name;
        d.projectionType = static_cast<int>(v[0]);
        d.semiMajorAxis = v[1];
        d.inverseFlattening = v[2];
        d.originLatitudeText = DegreesText(v[3]);
        d.centralMeridianText = DegreesText(v[4]);
        d.scale = v[5];
        d.falseEasting = v[6];
        d.falseNorthing = v[7];
        d.utmZone = static_cast<int>(v[8]);
        d.southernHemisphere = static_cast<int>(v[9]);
        d.dX = v[10], d.dY = v[11], d.dZ = v[12];
        c.lat = v[13], c.lon = v[14], c.h = v[15];
        c.north = v[16], c.east = v[17], c.height = v[18];
        cases.push_back(c);
    }
    return cases;
}

// A point of the list as a user types it: degrees as the angle texts read them.
ConvertRow RowOf(const std::string& name, double lat, double lon, double h) {
    // The angles pass through BLH's own text methods, so Convert has to parse strings as it does
    // for a typed list.
    BLH p(lat * kDeg, lon * kDeg, h);
    ConvertRow row;
    row.name = name;
    row.latitude = p.LatitudeText(6);
    row.longitude = p.LongitudeText(6);
    row.height = DegreesText(h, 4);
    return row;
}

// Some system other than any of the cases, with a local grid rotation.
void MakeOtherSystemCurrent() {
    TORVIN_DATUM other;
    other.semiMajorAxis = 6378140.0;
    other.inverseFlattening = 298.257;
    other.centralMeridianText = "3:00:00.00000E";
    SetCoordinateSystem(DatumToCoordSysParam(other));
    // Written after SetCoordinateSystem, so that installing the system cannot overwrite it.
    CurrentCoordSys().localRotation = 0.001;
}

// The current coordinate system is global. gtest builds a new fixture object for each test, so
// m_saved holds the state from before SetUp, and TearDown puts it back even after a failed
// assertion.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { InstallProjectionDispatch(); }
    void TearDown() override { CurrentCoordSys() = m_saved; }
    const CoordSysState m_saved = CurrentCoordSys();
};

TEST_F(ConvertTest, PointsOnUtmAndGaussKruegerSystemsEqualProj) {
    const std::vector<ConvertCase> cases = ReadConvertCases();
    // Without this an unreadable fixture would give an empty list, and the loop below would pass
    // without checking anything.
    ASSERT_GE(cases.size(), 6u);
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name + " " + DegreesText(c.lat, 2) + " " + DegreesText(c.lon, 2));
        // Convert mode is given no library; the system comes from the dialog model alone.
        CDatumManagerModel component(DatumManagerMode::Convert, nullptr);
        CConvertDlgModel(c.datum).Initialise(component);
        component.InsertRow(0, RowOf("P", c.lat, c.lon, c.h));
        component.Convert();
        const ConvertRow& row = component.Rows().front();
        // The grid values are compared only for a converted row, so a failure stops here and shows
        // the row's own error text. The tolerance of 1e-3 is a millimetre.
        ASSERT_TRUE(row.converted) << row.error;
        EXPECT_NEAR(row.northing, c.north, 1e-3);
        EXPECT_NEAR(row.easting, c.east, 1e-3);
        EXPECT_NEAR(row.gridHeight, c.height, 1e-3);
    }
}

TEST_F(ConvertTest, TheDialogHandsTheWholeProjectSystemOver) {
    // A southern UTM zone relies on the zone, the hemisphere and the false
    // northing reaching the component; the other fields must travel too.
    TORVIN_DATUM project;
    // When the fixture lacks this case, project keeps its defaults and the assert on zone 56 stops
    // the test.
    for (const ConvertCase& c : ReadConvertCases())
        if (c.name == "utm56s") project = c.datum;
    ASSERT_EQ(project.utmZone, 56);
    // These fields are set by hand on top of the fixture's record, and most are read back from the
    // component below, so a field forgotten in the handover shows up by name.
    project.northFlag = 1;
    project.eastFlag = 1;
    project.carriedText1 = "56S";
    project.gridScalePpm = 2.5;
    project.projectionHeight = 0.0;
    project.meanLatitudeText = "33:00:00.00000S";
    project.obliqueFlag = 1;
    project.centralLineAzimuth = 12.5;

    CDatumManagerModel component(DatumManagerMode::Convert, nullptr);
    const CConvertDlgModel dialog(project);
    EXPECT_TRUE(dialog.DatumGiven());
    dialog.Initialise(component);
    const TORVIN_DATUM& shown = component.Datum();
    EXPECT_EQ(shown.utmZone, 56);
    EXPECT_EQ(shown.southernHemisphere, 1);
    EXPECT_EQ(shown.northFlag, 1);
    EXPECT_EQ(shown.eastFlag, 1);
    EXPECT_EQ(shown.carriedText1.Str(), "56S");
    EXPECT_EQ(shown.gridScalePpm, 2.5);
    EXPECT_EQ(shown.meanLatitudeText.Str(), "33:00:00.00000S");
    EXPECT_EQ(shown.obliqueFlag, 1);
    EXPECT_EQ(shown.centralLineAzimuth, 12.5);
    EXPECT_EQ(shown.falseNorthing, 10000000.0);

    component.InsertRow(0, RowOf("SYD", -33.87, 151.21, 40.0));
    component.Convert();
    ASSERT_TRUE(component.Rows()[0].converted);
    // The point lies south of the equator: its northing of -3749183.602 plus the false northing of
    // 10000000 gives 6250816.398. A lost false northing would miss by ten million metres.
    EXPECT_NEAR(component.Rows()[0].northing, 6250816.397805, 1e-3);

    // Without a project the component keeps its own default system.
    CDatumManagerModel alone(DatumManagerMode::Convert, nullptr);
    const CConvertDlgModel none(std::nullopt);
    EXPECT_FALSE(none.DatumGiven());
    none.Initialise(alone);
    EXPECT_EQ(alone.Datum().name.Str(), TORVIN_DATUM().name.Str());
    EXPECT_EQ(alone.Datum().utmZone, TORVIN_DATUM().utmZone);
}

TEST_F(ConvertTest, ConvertingKeepsTheCurrentSystem) {
    MakeOtherSystemCurrent();
    // A copy, not a reference: compared with the live state through a reference, it would always
    // equal itself.
    const CoordSysState before = CurrentCoordSys();
    CDatumManagerModel component(DatumManagerMode::Convert, nullptr);
    component.SetDatum(ReadConvertCases().front().datum);
    component.InsertRow(0, RowOf("P", 39.9, 116.4, 50.0));
    component.Convert();
    ASSERT_TRUE(component.Rows()[0].converted);
    const CoordSysState& after = CurrentCoordSys();
    EXPECT_EQ(after.a, before.a);
    EXPECT_EQ(after.projectionType, before.projectionType);
    EXPECT_EQ(after.centralMeridian, before.centralMeridian);
    // The rotation was set to 0.001 beforehand, so a conversion that only reinstalled the system
    // with no rotation would fail here. The comparisons are exact, because the old state must come
    // back unchanged.
    EXPECT_EQ(after.localRotation, before.localRotation);
}

TEST_F(ConvertTest, RowsThatDoNotReadSayWhy) {
    struct Case {
        const char *latitude, *longitude, *height, *error;
    };
    // The first three rows each spoil one field. An empty longitude is an error, yet an empty
    // height is accepted, and a number followed by other text, as in 12m, is refused.
    const Case cases[] = {
        {"abc", "116:24:00.0E", "1", "纬度格式错误"},
        {"39:54:00.0N", "", "1", "经度格式错误"},
        {"39:54:00.0N", "116:24:00.0E", "12m", "高程格式错误"},
        {"39:54:00.0N", "116:24:00.0E", "", ""},
    };
    CDatumManagerModel component(DatumManagerMode::Convert, nullptr);
    component.SetDatum(ReadConvertCases().front().datum);
    for (const Case& c : cases) {
        ConvertRow row;
        row.latitude = c.latitude, row.longitude = c.longitude, row.height = c.height;
        // The current size as index appends, so the rows keep the order of the cases and can be
        // compared by index.
        component.InsertRow(static_cast<int>(component.Rows().size()), row);
    }
    // One call handles the whole list. The good row comes last, which shows that the failures
    // before it do not end the run.
    component.Convert();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(component.Rows()[i].error, cases[i].error);
        // A row is either converted or carries an error, never both.
        EXPECT_EQ(component.Rows()[i].converted, std::string(cases[i].error).empty());
    }
}

TEST_F(ConvertTest, ListsGoThroughTheirFiles) {
    const fs::path folder = vtest::TestScratchFolder("convert");
    CDatumManagerModel component(DatumManagerMode::Convert, nullptr);
    component.SetDatum(ReadConvertCases().front().datum);
    // Both inserts at index 0 go to the front, so A ends up before this row. Its comma is there to
    // test how the name is cleaned.
    component.InsertRow(0, RowOf("B,1", 22.3, 114.2, 10.0));
    component.InsertRow(0, RowOf("A", 39.9, 116.4, 50.0));  // before the first
    component.InsertRow(99, RowOf("C", 39.0, 116.0, 0.0));  // past the end: appended
    // The list is now A, B 1 and C, so index 2 removes C; the next call then has no row to remove.
    component.DeleteRow(2);
    component.DeleteRow(7);  // no such row
    ASSERT_EQ(component.Rows().size(), 2u);
    EXPECT_EQ(component.Rows()[0].name, "A");
    EXPECT_EQ(component.Rows()[1].name, "B 1");  // a separator never enters the file
    // Converted before saving, because the text check below looks for grid values in the file.
    component.Convert();

    const std::string path = (folder / "points.TXT").string();
    // An empty string means success here, as for the other operations that return a message.
    EXPECT_EQ(component.SaveFile(path), "");
    // A second model without rows of its own, so what it shows can only come from the file.
    CDatumManagerModel reader(DatumManagerMode::Convert, nullptr);
    EXPECT_EQ(reader.OpenFile(path), "");
    ASSERT_EQ(reader.Rows().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reader.Rows()[i].name, component.Rows()[i].name);
        EXPECT_EQ(reader.Rows()[i].latitude, component.Rows()[i].latitude);
        EXPECT_EQ(reader.Rows()[i].height, component.Rows()[i].height);
    }
    std::ifstream saved(path);
    std::stringstream text;
    text << saved.rdbuf();
    // The commas on both sides pin whole fields: northing before easting, each with four decimals.
    EXPECT_NE(text.str().find(",4416830.5622,448709.3802,"), std::string::npos) << text.str();

    // A file that is not a list, or none, leaves the list as it was.
    std::ofstream(folder / "bad.TXT") << "only,two\n";
    EXPECT_EQ(reader.OpenFile((folder / "bad.TXT").string()), "文件格式错误: " + (folder / "bad.TXT").string());
    EXPECT_EQ(reader.OpenFile((folder / "none.TXT").string()), "无法读取文件: " + (folder / "none.TXT").string());
    // Still the two rows read earlier, after both a malformed file and a missing one.
    EXPECT_EQ(reader.Rows().size(), 2u);
    // A folder that cannot take the file is reported, never taken for a save.
    const std::string blocked = (folder / "bad.TXT" / "x.TXT").string();
    // The path runs through bad.TXT, a regular file, so it cannot be created. Only the start of
    // the message is compared, which leaves open what follows the path.
    EXPECT_EQ(component.SaveFile(blocked).rfind("无法写入文件 " + blocked, 0), 0u);
}

TEST(ConvertDlgLayoutTest, FollowsTheClientAreaFromSixHundredByFourHundred) {
    ConvertDlgLayout start;
    // Arbitrary starting rectangles, different from the laid-out ones, so that an untouched layout
    // can be told from a computed one.
    start.component = {1, 2, 3, 4};
    start.buttons = {{0, 10, 90, 28}, {0, 46, 90, 28}};
    start.exit = {0, 0, 80, 26};
    struct Case {
        int width, height;
        bool laidOut;
    };
    // Either side one short of the limit is enough to refuse; exactly 600 by 400 is accepted.
    for (const Case c : {Case{599, 400, false}, Case{600, 399, false}, Case{600, 400, true}, Case{800, 600, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ConvertDlgLayout layout = start;
        EXPECT_EQ(LayoutConvertDlg(c.width, c.height, layout), c.laidOut);
        if (!c.laidOut) {
            // A refused size must leave the rectangles as they were, not half moved.
            EXPECT_EQ(layout.component, start.component);
            EXPECT_EQ(layout.buttons, start.buttons);
            EXPECT_EQ(layout.exit, start.exit);
            continue;
        }
        // Rectangles are left, top, width and height. At 800 by 600 the component is 690 wide from
        // 10 and so ends at 700, where the buttons begin. The buttons end at 790, and the exit
        // button, 80 by 26 at (710, 564), ends at 790 and 590, ten short of both edges.
        EXPECT_EQ(layout.component, (DialogRect{10, 10, c.width - 110, c.height - 20}));
        // The buttons move sideways only; their top and size are those they started with.
        EXPECT_EQ(layout.buttons[0], (DialogRect{c.width - 100, 10, 90, 28}));
        EXPECT_EQ(layout.buttons[1], (DialogRect{c.width - 100, 46, 90, 28}));
        EXPECT_EQ(layout.exit, (DialogRect{c.width - 90, c.height - 36, 80, 26}));
    }
}

// ---- the coordinate-system manager ----

class DatumManagerTest : public ::testing::Test {
protected:
    // Builds a library of three systems in a scratch folder. Their order matters, since the tests
    // address them by index: WGS-84 is 0, Beijing 54 is 1 and Xian 80 is 2.
    void SetUp() override {
        m_root = vtest::TestScratchFolder("manager");
        m_folders.defaults = m_root / "share";
        m_folders.user = m_root / "user";
        fs::create_directories(m_folders.defaults);
        // The value is copied before setenv may invalidate the pointer. The flag tells an unset
        // variable from an empty one, so TearDown can restore either.
        if (const char* old = std::getenv("VESTREL_CONFIG_DIR")) m_oldConfig = old, m_hadConfig = true;
        ::setenv("VESTREL_CONFIG_DIR", (m_root / "config").c_str(), 1);
        // Message boxes are recorded and answered with OK, so no test waits for a user. The
        // handler captures this fixture and must therefore be removed before the fixture goes.
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            return platform::kMessageBoxOk;
        });
        // Created only after the folders, the environment and the handler are in place, so that
        // loading and saving already run under them.
        m_library = std::make_unique<CDatumLib>(m_folders);
        for (const char* name : {"WGS-84", "Beijing 54", "Xian 80"}) {
            TORVIN_DATUM d;
            d.name = name;
            d.centralMeridianText = "117:00:00.00000E";
            m_library->AddAndSave(d);
        }
    }
    void TearDown() override {
        // The library goes first, while the handler and the environment it was built under still
        // stand.
        m_library.reset();
        platform::SetMessageBoxHandler(m_previous);
        if (m_hadConfig)
            ::setenv("VESTREL_CONFIG_DIR", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("VESTREL_CONFIG_DIR");
    }

    // What a fresh program would read from the library file.
    std::vector<std::string> NamesOnFile() const {
        // A separate library object on the same folders reads what was saved, so a change held
        // only in the memory of m_library is not mistaken for a saved one.
        CDatumLib fresh(m_folders);
        std::vector<std::string> names;
        TORVIN_DATUM d;
        for (bool more = fresh.GetFirst(d); more; more = fresh.GetNext(d)) names.push_back(d.name.Str());
        return names;
    }
    TORVIN_DATUM OnFile(const std::string& name) const {
        CDatumLib fresh(m_folders);
        TORVIN_DATUM query, d;
        query.name = name;
        // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions
        // returning void. The name in the message tells which lookup failed.
        EXPECT_TRUE(fresh.GetDatum(query, d)) << name;
        return d;
    }

    fs::path m_root;
    LibraryFolders m_folders;
    std::unique_ptr<CDatumLib> m_library;
    std::vector<std::string> m_messages;
    platform::MessageBoxHandler m_previous;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

TEST_F(DatumManagerTest, ChecksARecordFieldByField) {
    using Edit = void (*)(TORVIN_DATUM&);
    struct Case {
        Edit edit;
        const char* message;
    };
    // The edits mostly sit just outside a limit, as with projection types -1 and 34 around 0 to
    // 33, or zones 0 and 61 around 1 to 60. NaN is listed because every ordered comparison with it
    // is false, so a test for too small or too large would let it through. The unedited record
    // passes, and so does an inverse flattening of 0, a sphere.
    const Case cases[] = {
        {[](TORVIN_DATUM&) {}, ""},
        {[](TORVIN_DATUM& d) { d.name = "  "; }, "坐标系名称不能为空!"},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 5999999.0; }, "坐标系“Unknown”的椭球长半轴 5999999 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = 7000000.5; }, "坐标系“Unknown”的椭球长半轴 7000000.5 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.semiMajorAxis = std::nan(""); }, "坐标系“Unknown”的椭球长半轴 nan 超出范围 (6000000 到 7000000 米)"},
        {[](TORVIN_DATUM& d) { d.inverseFlattening = 0.0; }, ""},
        {[](TORVIN_DATUM& d) { d.inverseFlattening = 99.0; }, "坐标系“Unknown”的扁率倒数 99 超出范围 (0 (圆球) 或 100 到 1000)"},
        {[](TORVIN_DATUM& d) { d.projectionType = 34; }, "坐标系“Unknown”的投影类型 34 超出范围 (0 到 33)"},
        {[](TORVIN_DATUM& d) { d.projectionType = -1; }, "坐标系“Unknown”的投影类型 -1 超出范围 (0 到 33)"},
        {[](TORVIN_DATUM& d) { d.scale = 0.0; }, "坐标系“Unknown”的中央子午线尺度比 0 超出范围 (0.5 到 1.5)"},
        {[](TORVIN_DATUM& d) { d.falseNorthing = std::numeric_limits<double>::infinity(); }, "坐标系“Unknown”的北向加常数 inf 超出范围 (绝对值不大于 1000000000 米)"},
        {[](TORVIN_DATUM& d) { d.originLatitudeText = "95:00:00.00000N"; }, "坐标系“Unknown”的原点纬度 95:00:00.00000N 超出范围 (-90° 到 90°)"},
        {[](TORVIN_DATUM& d) { d.utmZone = 0; }, "UTM 投影带号应在 1 到 60 之间!"},
        {[](TORVIN_DATUM& d) { d.utmZone = 61; }, "UTM 投影带号应在 1 到 60 之间!"},
        {[](TORVIN_DATUM& d) { d.originLatitudeText = "north"; }, "原点纬度格式错误!"},
        {[](TORVIN_DATUM& d) { d.centralMeridianText = "x"; }, "中央子午线格式错误!"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A fresh default record for each case, so one edit alone decides the message. Its name,
        // Unknown, is what the messages quote.
        TORVIN_DATUM d;
        cases[i].edit(d);
        EXPECT_EQ(CheckDatum(d), cases[i].message);
    }
}

TEST_F(DatumManagerTest, AddChangeAndDeleteReachTheLibraryFile) {
    CDatumManageModel dialog("Beijing 54", *m_library);
    CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
    // Initialise must come first: it selects the preset system and puts its record into the
    // component, which the edits below start from.
    dialog.Initialise(component);
    EXPECT_EQ(component.Names(), (std::vector<std::string>{"WGS-84", "Beijing 54", "Xian 80"}));
    EXPECT_EQ(component.Selected(), 1);
    EXPECT_EQ(component.Datum().name.Str(), "Beijing 54");

    // A new system under a new name.
    component.EditDatum().name = "CGCS2000 117E";
    component.EditDatum().semiMajorAxis = 6378137.0;
    component.EditDatum().inverseFlattening = 298.257222101;
    // The new system is appended and becomes the selected one, index 3 behind the three from
    // SetUp.
    EXPECT_EQ(component.AddDatum(), "");
    EXPECT_EQ(NamesOnFile(), (std::vector<std::string>{"WGS-84", "Beijing 54", "Xian 80", "CGCS2000 117E"}));
    EXPECT_EQ(component.Selected(), 3);
    // The record is unchanged since the first add, so its name is now taken.
    EXPECT_EQ(component.AddDatum(), "坐标系“CGCS2000 117E”已经存在!");
    component.EditDatum().semiMajorAxis = 1.0;
    component.EditDatum().name = "Broken";
    EXPECT_EQ(component.AddDatum(), "坐标系“Broken”的椭球长半轴 1 超出范围 (6000000 到 7000000 米)");
    // Neither refused add reached the file: three systems from SetUp plus the one added.
    EXPECT_EQ(NamesOnFile().size(), 4u);

    // A change of a system the library holds.
    component.Select(2);
    EXPECT_EQ(component.Datum().name.Str(), "Xian 80");
    component.EditDatum().falseEasting = 38500000.0;
    EXPECT_EQ(component.ChangeDatum(), "");
    EXPECT_EQ(OnFile("Xian 80").falseEasting, 38500000.0);
    // ChangeDatum finds its target by the name in the edited record, so a new name is not a rename
    // but a system that does not exist.
    component.EditDatum().name = "Nowhere";
    EXPECT_EQ(component.ChangeDatum(), "坐标系“Nowhere”不存在!");

    // Deleting the selected system.
    component.Select(0);
    EXPECT_EQ(component.DeleteDatum(), "");
    EXPECT_EQ(NamesOnFile(), (std::vector<std::string>{"Beijing 54", "Xian 80", "CGCS2000 117E"}));
    // Deleting clears the selection instead of moving it to a neighbour, so a second delete
    // without a new choice is refused.
    EXPECT_EQ(component.Selected(), -1);
    EXPECT_EQ(component.DeleteDatum(), "请先选择坐标系!");
    EXPECT_EQ(OnFile("Xian 80").falseEasting, 38500000.0);  // the others stay whole
}

TEST_F(DatumManagerTest, OkTakesTheShownRecordAndCancelChangesNothing) {
    // OK: the shown record, with its edits, is the dialog's and the library's.
    {
        CDatumManageModel dialog("Xian 80", *m_library);
        CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
        dialog.Initialise(component);
        component.EditDatum().scale = 0.9996;
        component.EditDatum().utmZone = 50;
        EXPECT_EQ(dialog.Ok(component), "");
        EXPECT_EQ(dialog.Datum().name.Str(), "Xian 80");
        EXPECT_EQ(dialog.Datum().scale, 0.9996);
        // Read through a fresh library, so Ok must have written the edit to the file and not just
        // kept it in the dialog.
        EXPECT_EQ(OnFile("Xian 80").utmZone, 50);
    }
    // A record that does not check keeps the dialog open with the reason.
    {
        CDatumManageModel dialog("Xian 80", *m_library);
        CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
        dialog.Initialise(component);
        component.EditDatum().projectionType = 40;
        EXPECT_EQ(dialog.Ok(component), "坐标系“Xian 80”的投影类型 40 超出范围 (0 到 33)");
        // The file still has the projection type from before the edit, so the check comes before
        // any write.
        EXPECT_EQ(OnFile("Xian 80").projectionType, 0);
    }
    // Cancel: the shown edits never reach the file; the library is read
    // again, so it sees what another program wrote meanwhile.
    {
        CDatumManageModel dialog("Beijing 54", *m_library);
        CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
        dialog.Initialise(component);
        component.EditDatum().falseNorthing = 123.0;
        // A second library object on the same folders plays the other program. It saves while
        // m_library still holds what it loaded earlier.
        CDatumLib other(m_folders);
        TORVIN_DATUM added;
        added.name = "Added elsewhere";
        other.AddAndSave(added);
        dialog.Cancel();
        EXPECT_EQ(OnFile("Beijing 54").falseNorthing, 0.0);
        int index = 0;
        // m_library can know this name only by reading the file again, which is what Cancel is
        // expected to do.
        EXPECT_TRUE(m_library->FindIndex("Added elsewhere", index));
    }
}

TEST_F(DatumManagerTest, AnUnknownNameHandsNothingOver) {
    CDatumManageModel dialog("Gone", *m_library);
    CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
    dialog.Initialise(component);
    EXPECT_EQ(component.Selected(), -1);
    // With no match the component keeps its own default record, while the list of names is filled
    // all the same.
    EXPECT_EQ(component.Datum().name.Str(), TORVIN_DATUM().name.Str());
    EXPECT_EQ(component.Names().size(), 3u);
}

TEST_F(DatumManagerTest, ConfirmingTheManagerOnAProjectGivesItTheChangedSystem) {
    InstallProjectionDispatch();
    // This test changes the global time and coordinate state by opening projects, so both are
    // saved here and put back at the end.
    const doctest::TimeState time = doctest::CurrentTimeState();
    const CoordSysState system = CurrentCoordSys();
    CProjectTemplate templates(m_folders);
    // The template names Xian 80 as its system; that is the name the manager is later preset with.
    ASSERT_TRUE(templates.Add("Survey", "Trimble", "Xian 80", doctest::kGps, 900, 14, 30000, 10, 100, 5, 0, 5.0,
                              1.0, 0, 0));
    const fs::path path = m_root / "project" / "p.vtj";
    fs::create_directories(path.parent_path());
    {
        CVestrelDoc doc;
        doc.SetLibraries(&templates, m_library.get(), nullptr);
        ASSERT_TRUE(doc.OnOpenDocument(path.string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate("Survey", templates, *m_library));
        // Without an open document there is no project system to preset.
        EXPECT_EQ(ManagerPresetName(nullptr, templates), "");
        const std::string preset = ManagerPresetName(&doc, templates);
        EXPECT_EQ(preset, "Xian 80");

        // The user changes the project's system in the manager and confirms.
        CDatumManageModel dialog(preset, *m_library);
        CDatumManagerModel component(DatumManagerMode::Manage, m_library.get());
        dialog.Initialise(component);
        component.EditDatum().falseEasting = 38500000.0;
        // Ok has to come before ApplyManagedCoordSystem: that call is given the library and not
        // the dialog, so the edit reaches the project by way of the library.
        ASSERT_EQ(dialog.Ok(component), "");
        // Starts from an unmodified document, so the flag checked below reflects only what
        // applying the system does.
        doc.SetModifiedFlag(false);
        ASSERT_TRUE(ApplyManagedCoordSystem(doc, templates, *m_library));
        EXPECT_EQ(doc.GetGeodetic()->GetDatum().falseEasting, 38500000.0);
        // The document marks the change and saves the project at once.
        EXPECT_FALSE(doc.IsModified());
    }
    // The project file holds the changed system.
    {
        // The first document is gone by the end of its block, so the value found here was read
        // from the project file. Together with the cleared flag this shows that the change was
        // saved.
        CVestrelDoc reopened;
        reopened.SetLibraries(&templates, m_library.get(), nullptr);
        ASSERT_TRUE(reopened.OnOpenDocument(path.string()));
        EXPECT_EQ(reopened.GetGeodetic()->GetDatum().falseEasting, 38500000.0);
    }
    // The project log and folder are shared by the whole process. They are released here so that
    // later tests do not keep using this scratch project.
    CloseProjectLog();
    SetProjectFolder("");
    doctest::RestoreTimeState(time);
    CurrentCoordSys() = system;
}

}  // namespace
