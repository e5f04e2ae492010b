// Real receiver files converted end to end and compared epoch by epoch with
// RINEX written by an independent converter (RTKLIB convbin) from the same
// files; then read back by RTKLIB itself.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "Obsmill.h"
#include "ObsmillTestSupport.h"
#include "platform/testing/TestData.h"

using namespace obsmill_test;

namespace {

// Quantisation of the receiver's compressed records plus print rounding.
constexpr double kCodeTolM = 1.0 / 128 + 0.001;
constexpr double kPhaseTolCycles = 1.0 / 256 + 0.001;
constexpr double kDopplerTolHz = 1.0 / 256 + 0.001;
constexpr double kStrengthTolDbHz = 1.0;

struct ReferenceCase {
    const char* input;
    const char* reference;
    int versionCode;
    const char* outputName;   // written beside the input copy
    int epochs;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.input << " as version code " << c.versionCode; }

std::string Convert(const TempDir& dir, const ReferenceCase& c) {
    const std::filesystem::path src = vtest::TestDataFile(std::string("novatel/") + c.input);
    const std::string copy = dir.File(c.input);
    std::filesystem::copy_file(src, copy);
    CObsmill mill;
    mill.SetRawVrxFilePath(copy);
    mill.SetRinexVersion(c.versionCode);
    EXPECT_TRUE(mill.BeginConvert(nullptr, 1));
    return dir.File(c.outputName);
}

class ReferenceRinex : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceRinex, SameEpochsSatellitesAndValuesAsIndependentConverter) {
    const ReferenceCase& c = GetParam();
    const auto refPath = vtest::TestDataFile(std::string("novatel/reference/") + c.reference);
    VTEST_REQUIRE_DATA(refPath);
    VTEST_REQUIRE_DATA(vtest::TestDataFile(std::string("novatel/") + c.input));
    TempDir dir;
    const std::string ours = Convert(dir, c);
    ASSERT_TRUE(std::filesystem::exists(ours)) << ours;

    const RinexObsFile mine = ReadRinexObs(ours);
    const RinexObsFile ref = ReadRinexObs(refPath.string());
    ASSERT_TRUE(mine.error.empty()) << mine.error;
    ASSERT_TRUE(ref.error.empty()) << ref.error;
    ASSERT_EQ(mine.epochs.size(), size_t(c.epochs));
    ASSERT_EQ(mine.epochs.size(), ref.epochs.size());

    int compared = 0;
    for (size_t e = 0; e < ref.epochs.size(); ++e) {
        const RinexEpoch& r = ref.epochs[e];
        const RinexEpoch& m = mine.epochs[e];
        ASSERT_EQ(m.Key(), r.Key()) << "epoch " << e;
        // Our format defines GPS, GLONASS, Galileo and BDS; SBAS is not converted.
        std::set<std::string> refSats, mySats;
        for (const auto& [sat, v] : r.values)
            if (sat[0] == 'G' || sat[0] == 'R' || sat[0] == 'E' || sat[0] == 'C') refSats.insert(sat);
        for (const auto& [sat, v] : m.values) mySats.insert(sat);
        EXPECT_EQ(mySats, refSats) << "epoch " << r.Key();
        for (const auto& [sat, refValues] : r.values) {
            const auto it = m.values.find(sat);
            if (it == m.values.end()) continue;
            for (const auto& [key, refValue] : refValues) {
                const auto mv = it->second.find(key);
                // convbin writes 0.000 for GLONASS phases whose channel it
                // does not know (no ephemeris): nothing to compare with.
                if (mv == it->second.end() || refValue == 0.0) continue;
                const double tol = key[0] == 'C' ? kCodeTolM
                                 : key[0] == 'L' ? kPhaseTolCycles
                                 : key[0] == 'D' ? kDopplerTolHz : kStrengthTolDbHz;
                EXPECT_NEAR(mv->second, refValue, tol) << r.Key() << ' ' << sat << ' ' << key;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, c.epochs * 20);   // many values really compared
}

INSTANTIATE_TEST_SUITE_P(
    NovatelFiles, ReferenceRinex,
    ::testing::Values(ReferenceCase{"oemv_200911218.gps", "oemv_200911218_v211.obs", 1, "oemv_200911218.09O", 46},
                      ReferenceCase{"oemv_200911218.gps", "oemv_200911218_v304.obs", 3, "oemv_200911218.09O", 46},
                      ReferenceCase{"gavlab_test2_rcvr1.dat", "gavlab_test2_rcvr1.obs", 1, "gavlab_test2_rcvr1.13O", 436},
                      ReferenceCase{"gavlab_test2_rcvr1.dat", "gavlab_test2_rcvr1.obs", 3, "gavlab_test2_rcvr1.13O", 436}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
        std::string name = std::string(info.param.input).substr(0, 6) + "_v" + std::to_string(info.param.versionCode);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Epochs in a RINEX observation file as RTKLIB's convbin counts them when it
// reads the file back; -1 when convbin is not installed.
int RtklibEpochCount(const TempDir& dir, const std::string& rinex, std::string& log) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) return -1;
    const std::string out = dir.File("readback.obs");
    const std::string logPath = dir.File("convbin.log");
    const std::string cmd = "convbin -r rinex -v 3.04 -o '" + out + "' '" + rinex + "' > '" + logPath + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    for (const std::string& l : ReadLines(logPath)) log += l + "\n";
    if (rc != 0) return -2;
    int epochs = 0;
    for (const std::string& l : ReadLines(out)) epochs += (!l.empty() && l[0] == '>') ? 1 : 0;
    return epochs;
}

class RtklibReadsOutput : public ::testing::TestWithParam<int> {};

TEST_P(RtklibReadsOutput, ConvbinCountsTheSameEpochs) {
    const auto input = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(input);
    TempDir dir;
    const std::string ours = Convert(dir, {"oemv_200911218.gps", "", GetParam(), "oemv_200911218.09O", 46});
    std::string log;
    const int epochs = RtklibEpochCount(dir, ours, log);
    if (epochs == -1) GTEST_SKIP() << "RTKLIB convbin not installed";
    EXPECT_EQ(epochs, 46) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Versions, RtklibReadsOutput, ::testing::Values(0, 1, 2, 3));

}  // namespace
