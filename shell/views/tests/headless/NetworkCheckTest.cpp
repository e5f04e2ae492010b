/*
 * Builds small documents in memory, has WriteNetworkCheck write the report for them into a
 * temporary folder, and checks the bytes read back. The two switches turn on the search for near
 * stations and the connectivity check, in that order. Tests that compare the whole report need the
 * project name "net", a fixed time and the UTC zone, because Heading spells these out. The others
 * only search for parts of the text or of the error message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "processing/Geodetic.h"
#include "shell/views/NetworkCheck.h"

namespace fs = std::filesystem;
using namespace views;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vestrel-chk-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string itself, so the pattern must be
        // writable. The folder exists from here on, and the destructor deletes it with its
        // contents.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The heading shows local time: pin the zone for the test.
class UtcZone {
public:
    UtcZone() {
        // The value is copied because setenv may invalidate the pointer from getenv. had_ tells an
        // unset variable from one set to an empty string, so the destructor can restore either
        // state.
        if (const char* tz = std::getenv("TZ")) old_ = tz, had_ = true;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; the destructor does the same after restoring the old
        // value.
        tzset();
    }
    ~UtcZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

std::string Read(const fs::path& p) {
    // Binary mode keeps the CR LF line ends as they were written, since the expected text contains
    // them.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// B and L are radians, h is metres. The document takes over the new station; nothing here deletes
// it.
void AddStation(CVestrelDoc& doc, const char* name, double B, double L, double h) {
    auto* s = new CStation;
    s->SetName(name);
    s->SetPosition(B, L, h);
    doc.AddObject(s);
}

// The coordinate system's name depends on the document, so the text carries the eight characters
// %SYSTEM% and the caller replaces them with the datum's name.
std::string Heading() {
    const std::string stars(92, '*');
    return "\r\n" + std::string(33, ' ') + "网图检测结果" + std::string(32, ' ') + "\r\n" + std::string(92, ' ') +
           "\r\n" + stars + "\r\n\r\n1.工程属性:\r\n        a.任务名: net\r\n        b.创建时间: 2026-12-14  13:00:00\r\n" +
           "        c.坐标系名: " + "%SYSTEM%" + "\r\n\r\n" + stars + "\r\n\r\n\r\n" + stars + "\r\n\r\n";
}

}  // namespace

TEST(NetworkCheck, ThreeStationsTwoOfThemCloserThan100Metres) {
    UtcZone utc;
    TempDir dir;
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    doc.GetGeodetic()->ApplyDatum();
    doc.SetProjectName("net");
    // A and B share latitude and longitude, 50 m apart in height; C is ~6 km away.
    AddStation(doc, "A", 0.62, 2.43, 100.0);
    // Both points lie on the same ellipsoid normal, so their distance is just the height
    // difference, 150 - 100 = 50.000, whatever the ellipsoid.
    AddStation(doc, "B", 0.62, 2.43, 150.0);
    // 0.001 rad of latitude is about 6.4 km, far over 100 m, so neither pair with C gets a line.
    AddStation(doc, "C", 0.621, 2.43, 100.0);
    const fs::path path = dir.path() / "net.chk";
    std::string error;
    const std::time_t when = 1797253200;  // 2026-12-14 13:00:00 UTC
    ASSERT_TRUE(WriteNetworkCheck(doc, path.string(), {true, false}, when, error)) << error;

    std::string expected = Heading();
    expected.replace(expected.find("%SYSTEM%"), 8, doc.GetGeodetic()->GetDatum().name.Str());
    expected += "2.网图检测详细信息:\r\n检查网图临近点...\r\n";
    // Pairs follow the order of the station set.
    std::string first, second;
    for (int i = 0; i < doc.GetStationCount(); ++i) {
        const std::string name = doc.GetStation(i)->GetName();
        if (name == "C") continue;
        (first.empty() ? first : second) = name;
    }
    expected += "    距离 站点: " + first + " 和 站点: " + second + " : 50.000，同一个点?\r\n";
    expected += "\r\n\r\n" + std::string(92, '*') + "\r\n";
    EXPECT_EQ(Read(path), expected);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST(NetworkCheck, BothSwitchesOffLeaveTheHeadingLineTwoAndTheClosingLine) {
    UtcZone utc;
    TempDir dir;
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    doc.SetProjectName("net");
    AddStation(doc, "A", 0.62, 2.43, 100.0);
    // The same position as A: the near station check would report this pair, so a report without
    // it shows that the switch was obeyed.
    AddStation(doc, "B", 0.62, 2.43, 100.0);
    const fs::path path = dir.path() / "net.chk";
    std::string error;
    ASSERT_TRUE(WriteNetworkCheck(doc, path.string(), {false, false}, 1797253200, error));
    std::string expected = Heading();
    expected.replace(expected.find("%SYSTEM%"), 8, doc.GetGeodetic()->GetDatum().name.Str());
    expected += "2.网图检测详细信息:\r\n" + std::string(92, '*') + "\r\n";
    EXPECT_EQ(Read(path), expected);
}

TEST(NetworkCheck, ConnectivityOfTwoStationsWithoutVectorsIsReported) {
    TempDir dir;
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    AddStation(doc, "A", 0.62, 2.43, 100.0);
    AddStation(doc, "B", 0.63, 2.43, 100.0);
    const fs::path path = dir.path() / "net.chk";
    std::string error;
    // The zone is not pinned and the time is 0, as the heading is not compared here.
    ASSERT_TRUE(WriteNetworkCheck(doc, path.string(), {true, true}, 0, error));
    const std::string text = Read(path);
    // 0.01 rad is about 64 km, so the near station section stays empty and the connectivity
    // heading follows directly after its blank lines.
    EXPECT_NE(text.find("检查网图临近点...\r\n\r\n\r\n检查连通性...\r\n"), std::string::npos);
    EXPECT_EQ(text.find("同一个点"), std::string::npos);
}

TEST(NetworkCheck, AFolderThatCannotTakeTheFileIsReported) {
    TempDir dir;
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    std::string error;
    // The folder "missing" is never created, so the file cannot be opened, and the error has to
    // name it.
    const fs::path path = dir.path() / "missing" / "net.chk";
    EXPECT_FALSE(WriteNetworkCheck(doc, path.string(), {}, 0, error));
    EXPECT_NE(error.find("net.chk"), std::string::npos);
}
