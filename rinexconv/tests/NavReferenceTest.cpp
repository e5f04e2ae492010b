// Navigation files converted from a real receiver file, compared field by
// field with those RTKLIB's convbin wrote from the same file, and used by
// RTKLIB's rnx2rtkp for single point positions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "Obsmill.h"
#include "platform/testing/TestData.h"

using namespace obsmill_test;

namespace {

constexpr const char* kInput = "oemv_200911218.gps";

std::string ConvertOemv(const TempDir& dir, int versionCode) {
    const std::filesystem::path src = vtest::TestDataFile(std::string("novatel/") + kInput);
    const std::string copy = dir.File(kInput);
    std::filesystem::copy_file(src, copy);
    CObsmill mill;
    mill.SetRawVrxFilePath(copy);
    mill.SetRinexVersion(versionCode);
    EXPECT_TRUE(mill.BeginConvert(nullptr, 1));
    return dir.File("oemv_200911218.09");
}

struct NavCase {
    int versionCode;
    const char* reference;   // in novatel/reference
    char ourLetter;          // file name letter
    char system;             // records compared
    int recordsWritten;      // every logged ephemeris is written, repeats included
};

class ReferenceNav : public ::testing::TestWithParam<NavCase> {};

// Fields the two writers fill from different sources: RINEX lets either be
// written as 0 ("codes on L2" is not carried by the record; fit interval
// 0 means "not known").
bool ComparedField(char system, size_t index) { return system != 'G' || (index != 20 && index != 28 && index <= 27); }

// Fields that come from the time of logging: a repeated log of the same
// ephemeris carries a later one, and the reference keeps the first.
bool LoggingTimeField(char system, size_t index) { return system == 'G' ? index == 27 : index == 2; }

// The GPS URA index range an accuracy in metres lies in (IS-GPS-200
// 20.3.3.3.1.3): writers may print any value of the range.
int UraIndexOfMeters(double m) {
    static const double kUpper[] = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24, 48, 96, 192, 384, 768, 1536, 3072, 6144};
    int i = 0;
    while (i < 15 && m > kUpper[i]) ++i;
    return i;
}
constexpr size_t kGpsAccuracyField = 23;

TEST_P(ReferenceNav, SameEphemeridesFieldByFieldAsIndependentConverter) {
    const NavCase& c = GetParam();
    const auto refPath = vtest::TestDataFile(std::string("novatel/reference/") + c.reference);
    VTEST_REQUIRE_DATA(refPath);
    VTEST_REQUIRE_DATA(vtest::TestDataFile(std::string("novatel/") + kInput));
    TempDir dir;
    const std::string ours = ConvertOemv(dir, c.versionCode) + c.ourLetter;
    ASSERT_TRUE(std::filesystem::exists(ours)) << ours;
    const NavFile mine = ReadRinexNav(ours);
    const NavFile ref = ReadRinexNav(refPath.string());
    ASSERT_TRUE(mine.error.empty()) << mine.error;
    ASSERT_TRUE(ref.error.empty()) << ref.error;

    std::map<std::string, NavRecord> refByEpoch;
    for (const NavRecord& r : ref.records)
        if (r.sat[0] == c.system) refByEpoch[r.EpochKey()] = r;
    ASSERT_FALSE(refByEpoch.empty());
    EXPECT_EQ(int(mine.records.size()), c.recordsWritten);

    std::set<std::string> myEpochs;
    int compared = 0;
    for (const NavRecord& m : mine.records) {
        const bool repeat = !myEpochs.insert(m.EpochKey()).second;
        const auto it = refByEpoch.find(m.EpochKey());
        ASSERT_NE(it, refByEpoch.end()) << "no reference record for " << m.EpochKey();
        const NavRecord& r = it->second;
        for (size_t k = 0; k < r.values.size() && k < m.values.size(); ++k) {
            if (!ComparedField(c.system, k) || (repeat && LoggingTimeField(c.system, k))) continue;
            if (c.system == 'G' && k == kGpsAccuracyField) {
                EXPECT_EQ(UraIndexOfMeters(m.values[k]), UraIndexOfMeters(r.values[k])) << m.EpochKey();
                continue;
            }
            // Both print 12 significant digits: half a unit of the last one.
            const double tol = 6e-12 * std::max(std::fabs(r.values[k]), std::fabs(m.values[k])) + 1e-30;
            EXPECT_NEAR(m.values[k], r.values[k], tol) << m.EpochKey() << " field " << k;
            ++compared;
        }
    }
    std::set<std::string> refEpochs;
    for (const auto& [key, r] : refByEpoch) refEpochs.insert(key);
    EXPECT_EQ(myEpochs, refEpochs);
    EXPECT_GT(compared, int(refEpochs.size()) * 10);
}

INSTANTIATE_TEST_SUITE_P(
    Oemv, ReferenceNav,
    ::testing::Values(NavCase{0, "oemv_200911218_v211.nav", 'N', 'G', 25},
                      NavCase{1, "oemv_200911218_v211.nav", 'N', 'G', 25},
                      NavCase{2, "oemv_200911218_v304.nav", 'N', 'G', 25},
                      NavCase{3, "oemv_200911218_v304.nav", 'N', 'G', 25},
                      NavCase{1, "oemv_200911218_v211.gnav", 'G', 'R', 8},
                      NavCase{3, "oemv_200911218_v304.nav", 'G', 'R', 8}),
    [](const ::testing::TestParamInfo<NavCase>& info) {
        return std::string(1, info.param.system) + "_v" + std::to_string(info.param.versionCode);
    });

// Mean ECEF position of the solutions rnx2rtkp writes with -e and their
// count (0 when it gives none).
int RtklibSinglePosition(const std::string& cmdFiles, const std::string& out, double xyz[3], std::string& log) {
    const std::string cmd = "rnx2rtkp -p 0 -e -o '" + out + "' " + cmdFiles + " > '" + out + ".log' 2>&1";
    const int rc = std::system(cmd.c_str());
    int n = 0;
    xyz[0] = xyz[1] = xyz[2] = 0.0;
    for (const std::string& l : ReadLines(out)) {
        if (l.empty() || l[0] == '%') continue;
        std::istringstream in(l);
        std::string date, time;
        double x, y, z;
        if (!(in >> date >> time >> x >> y >> z)) continue;
        xyz[0] += x;
        xyz[1] += y;
        xyz[2] += z;
        ++n;
    }
    for (const std::string& l : ReadLines(out + ".log")) log += l + "\n";
    if (rc != 0 || n == 0) return 0;
    for (int i = 0; i < 3; ++i) xyz[i] /= n;
    return n;
}

class RtklibUsesNavigation : public ::testing::TestWithParam<int> {};

TEST_P(RtklibUsesNavigation, SinglePointPositionAgreesWithIndependentConversion) {
    if (std::system("command -v rnx2rtkp >/dev/null 2>&1") != 0) GTEST_SKIP() << "RTKLIB rnx2rtkp not installed";
    VTEST_REQUIRE_DATA(vtest::TestDataFile(std::string("novatel/") + kInput));
    const auto refObs = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.obs");
    const auto refNav = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.nav");
    VTEST_REQUIRE_DATA(refObs);
    VTEST_REQUIRE_DATA(refNav);
    TempDir dir;
    const std::string base = ConvertOemv(dir, GetParam());
    std::string log;
    double ours[3], theirs[3];
    const int solutions = RtklibSinglePosition("'" + base + "O' '" + base + "N'", dir.File("ours.pos"), ours, log);
    // The first epoch precedes every ephemeris; all later ones solve.
    EXPECT_GE(solutions, 45) << log;
    ASSERT_GT(RtklibSinglePosition("'" + refObs.string() + "' '" + refNav.string() + "'", dir.File("ref.pos"),
                                   theirs, log),
              0)
        << log;
    const double d = std::hypot(ours[0] - theirs[0], ours[1] - theirs[1], ours[2] - theirs[2]);
    EXPECT_LT(d, 3.0) << "ours " << ours[0] << ' ' << ours[1] << ' ' << ours[2];
}

INSTANTIATE_TEST_SUITE_P(Versions, RtklibUsesNavigation, ::testing::Values(0, 1, 2, 3));

}  // namespace
