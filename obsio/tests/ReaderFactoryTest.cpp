// Readers made by file type and by extension, and the GPS week-time value.
#include <gtest/gtest.h>

#include <fstream>

#include "obsio/FileNorvix.h"
#include "obsio/FileNorvixSD.h"
#include "obsio/FileRinexV2.h"
#include "obsio/FileRinexV3.h"
#include "obsio/FileRtcm3.h"
#include "obsio/GpsWeekTime.h"
#include "obsio/ReaderFactory.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

enum class Made { None, Raw, SingleDifference, Rinex2, Rinex3, Rtcm3 };

Made KindOf(const CFileGNSS* r) {
    if (!r) return Made::None;
    if (dynamic_cast<const CFileNorvix*>(r)) return Made::Raw;
    if (dynamic_cast<const CFileNorvixSD*>(r)) return Made::SingleDifference;
    if (dynamic_cast<const CFileRinexV2*>(r)) return Made::Rinex2;
    if (dynamic_cast<const CFileRinexV3*>(r)) return Made::Rinex3;
    if (dynamic_cast<const CFileRTCM*>(r)) return Made::Rtcm3;
    return Made::None;
}

TEST(ReaderFactory, ByExtension) {
    const fs::path dir = vtest::TestScratchFolder("factory");
    fs::create_directories(dir);
    const std::string nav2 = "     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE\n";
    const std::string nav3 = "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n";
    struct Case {
        const char* name;
        const std::string* content;
        Made made;
    } cases[] = {
        {"a.18N", &nav2, Made::Rinex2},   {"a.18G", &nav2, Made::Rinex2},  {"a.rnx", &nav3, Made::Rinex3},
        {"a.NAV", &nav2, Made::Rinex2},   {"a.SP3", nullptr, Made::Rinex3}, {"a.sp3", nullptr, Made::Rinex3},
        {"a.18O", &nav2, Made::None},     {"a.txt", &nav2, Made::None},     {"a.VRX", nullptr, Made::Raw},
        {"a.apg", nullptr, Made::Raw},    {"a.gsd", nullptr, Made::Raw},    {"a.bin", nullptr, Made::SingleDifference},
        // RTCM 3 readers are made whether or not the file exists.
        {"a.rtcm3", nullptr, Made::Rtcm3}, {"a.RTCM", nullptr, Made::Rtcm3}, {"a.Rtcm3", nullptr, Made::Rtcm3},
        // A navigation name whose file is not RINEX gets no reader.
        {"b.18N", nullptr, Made::None},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        if (c.content) std::ofstream(p) << *c.content;
        EXPECT_EQ(KindOf(CreateReaderByExtension(p.string()).get()), c.made) << c.name;
    }
}

TEST(ReaderFactory, ByType) {
    const fs::path dir = vtest::TestScratchFolder("factory_type");
    fs::create_directories(dir);
    const fs::path obs3 = dir / "x.21O";
    std::ofstream(obs3) << "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n";
    struct Case {
        int type;
        Made made;
        std::string path;
    } cases[] = {{kReaderRaw, Made::Raw, "x.VRX"},
                 {kReaderRinex, Made::Rinex3, obs3.string()},
                 {kReaderRinex, Made::None, (dir / "missing.21O").string()},
                 {kReaderSingleDifference, Made::SingleDifference, "x.BIN"},
                 {kReaderRtcm, Made::Rtcm3, "x.RTCM3"},
                 {0, Made::None, "x.VRX"},
                 {3, Made::None, "x.VRX"}};
    for (const Case& c : cases) {
        const auto r = CreateReaderByType(c.type, c.path);
        EXPECT_EQ(KindOf(r.get()), c.made) << c.type << " " << c.path;
        if (r) {
            EXPECT_EQ(r->GetFileType(), c.type);
        }
    }
}

TEST(GpsWeekTime, CarryAndBorrowOnceAtTheWeekBoundary) {
    const GpsWeekTime t(2300, 604790.0);
    GpsWeekTime a = t.Plus(60);
    EXPECT_EQ(a.Week(), 2301);
    EXPECT_DOUBLE_EQ(a.Second(), 50.0);
    GpsWeekTime b = t;
    b.Add(10);
    EXPECT_EQ(b.Week(), 2300);
    EXPECT_DOUBLE_EQ(b.Second(), 604800.0);  // exactly a week stays
    const GpsWeekTime c = GpsWeekTime(2300, 30.0).Minus(60);
    EXPECT_EQ(c.Week(), 2299);
    EXPECT_DOUBLE_EQ(c.Second(), 604770.0);
    const GpsWeekTime d = GpsWeekTime(2300, 30.0).Minus(2, 10);
    EXPECT_EQ(d.Week(), 2298);
    EXPECT_DOUBLE_EQ(d.Second(), 20.0);
    EXPECT_TRUE(GpsWeekTime(2299, 604790).IsBefore(2300, 10));
    EXPECT_FALSE(GpsWeekTime(2300, 10).IsBefore(2300, 10));
    EXPECT_TRUE(GpsWeekTime(2300, 11).IsAfter(2300, 10));
    EXPECT_FALSE(GpsWeekTime(2300, 10).IsAfter(2300, 10));
    EXPECT_TRUE(GpsWeekTime(2300, 10).Equals(2300, 10));
    EXPECT_FALSE(GpsWeekTime(2301, 10).Equals(2300, 10));
    GpsWeekTime e(5.0);
    EXPECT_EQ(e.Week(), 0);
    e.Clear();
    EXPECT_DOUBLE_EQ(e.Second(), 0.0);
}

}  // namespace
