// RINEX observation files: header facts and every epoch against an
// independent reader of the same files, and the record rules that real
// files do not exercise, on small files written here.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "core/Coordinates.h"
#include "obsio/FileRinex.h"
#include "obsio/FileRinexV2.h"
#include "obsio/FileRinexV3.h"
#include "platform/MessageTarget.h"
#include "platform/testing/TestData.h"
#include "support/RinexObsOracle.h"

namespace {

namespace fs = std::filesystem;

struct HeaderFacts {
    int status = 0;
    int headerCode = 0, firstDay = 0, firstSecond = -1, lastSecond = -1, epochCount = 0, brand = 0;
    double antennaHeight = 0.0, geoid = 0.0;
    BLH position;
    std::string receiver = "Unknown", antenna = "Unknown", marker = "MARKER";
};

HeaderFacts ReadHeader(CFileGNSS& reader) {
    HeaderFacts h;
    h.status = reader.ReadHeaderInfo(&h.headerCode, &h.firstDay, &h.firstSecond, &h.lastSecond, &h.epochCount,
                                     &h.antennaHeight, &h.geoid, &h.position, &h.brand, &h.receiver, &h.antenna,
                                     &h.marker, nullptr);
    return h;
}

std::vector<CEpoch> ReadAllEpochs(CFileGNSS& reader, int headerCode) {
    std::vector<CEpoch> epochs;
    CEpoch e;
    for (bool ok = reader.ReadFirstEpoch(headerCode, &e); ok; ok = reader.ReadNextEpoch(&e)) epochs.push_back(e);
    return epochs;
}

int ExpectedIndex(char system, int prn) {
    switch (system) {
    case 'G': return prn >= 1 && prn <= 37 ? prn : 0;
    case 'R': return prn >= 1 && prn <= 24 ? prn + 37 : 0;
    case 'E': return prn >= 1 && prn <= 36 ? prn + 70 : 0;
    case 'C': return prn >= 1 && prn <= 63 ? prn + 140 : 0;
    default: return 0;  // SBAS, QZSS, IRNSS are not read
    }
}

// RINEX 3 band of the epoch's first signal per system.
char FirstBand(char system, double version) {
    if (system == 'C') return version < 3.025 ? '1' : '2';
    return '1';
}

// The value the first listed code of a kind and band gives a RINEX 3 satellite.
double FirstValue3(const vtest::OracleSatellite& sat, const std::vector<std::string>& codes, char kind, char band,
                   int maxTypes) {
    for (size_t c = 0; c < codes.size() && static_cast<int>(c) < maxTypes; ++c) {
        if (codes[c][0] != kind || codes[c][1] != band) continue;
        auto it = sat.values.find(codes[c]);
        if (it == sat.values.end() || std::fabs(it->second) < 1e-20 || std::fabs(it->second) > 1e10) continue;
        return it->second;
    }
    return 0.0;
}

// Whether a RINEX 3 satellite has any value the epoch takes (code, phase
// or strength of a band with a slot), so it is stored at all.
bool AnyTaken3(const vtest::OracleSatellite& sat, const std::vector<std::string>& codes, double version) {
    for (size_t c = 0; c < codes.size() && c < 48; ++c) {
        const std::string& code = codes[c];
        if (code[0] != 'C' && code[0] != 'L' && code[0] != 'S') continue;
        const char b = code[1];
        bool slot = false;
        switch (sat.system) {
        case 'G': slot = b == '1' || b == '2' || b == '5'; break;
        case 'R': slot = b == '1' || b == '2'; break;
        case 'E': slot = b == '1' || b == '7' || b == '5'; break;
        case 'C':
            slot = version < 3.025 ? (b == '1' || b == '6' || b == '7')
                                   : (b == '2' || ((b == '6' || b == '7') && code[2] == 'I'));
            break;
        default: break;
        }
        auto it = sat.values.find(code);
        if (slot && it != sat.values.end() && std::fabs(it->second) >= 1e-20 && std::fabs(it->second) <= 1e10)
            return true;
    }
    return false;
}

double Value2(const vtest::OracleSatellite& sat, const std::string& code) {
    auto it = sat.values.find(code);
    return it == sat.values.end() ? 0.0 : it->second;
}

class RinexObsFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RinexObsFile, HeaderAndEveryEpochAgreeWithAnIndependentReader) {
    const fs::path path = vtest::TestDataFile(GetParam());
    VTEST_REQUIRE_DATA(path);
    const vtest::OracleObs oracle = vtest::ReadObsOracle(path);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    const HeaderFacts h = ReadHeader(*reader);
    ASSERT_TRUE(h.status == kHeaderPositionKnown || h.status == kHeaderNeedsPosition ||
                h.status == kHeaderNoNavigation)
        << h.status;
    EXPECT_EQ(h.headerCode, static_cast<int>(std::lround(oracle.version * 100)));
    ASSERT_EQ(h.epochCount, static_cast<int>(oracle.epochs.size()));
    ASSERT_FALSE(oracle.epochs.empty());
    EXPECT_EQ(h.firstSecond, static_cast<int>(oracle.epochs.front().sow));
    EXPECT_EQ(h.lastSecond, static_cast<int>(oracle.epochs.back().sow));
    EXPECT_EQ(h.firstDay, oracle.epochs.front().week * 7 + static_cast<int>(oracle.epochs.front().sow / 86400));

    const std::vector<CEpoch> epochs = ReadAllEpochs(*reader, h.headerCode);
    ASSERT_EQ(epochs.size(), oracle.epochs.size());
    const bool v2 = oracle.version < 3.0;
    const bool hasC1 = std::find(oracle.types2.begin(), oracle.types2.end(), "C1") != oracle.types2.end();
    for (size_t k = 0; k < epochs.size(); ++k) {
        const tag_StaticEpoch& r = epochs[k].Record();
        const vtest::OracleEpoch& o = oracle.epochs[k];
        SCOPED_TRACE("epoch " + std::to_string(k));
        EXPECT_EQ(r.headerCode, h.headerCode);
        EXPECT_EQ(r.gpsWeek, o.week);
        EXPECT_NEAR(r.secondOfWeek, o.sow, 1e-6);
        ASSERT_EQ(r.satCount, static_cast<int>(o.sats.size()));
        for (size_t i = 0; i < o.sats.size(); ++i) {
            const vtest::OracleSatellite& s = o.sats[i];
            double code0 = 0, phase0 = 0;
            if (v2) {
                code0 = Value2(s, hasC1 ? "C1" : "P1");
                phase0 = Value2(s, "L1");
                const char lli = s.lli.count("L1") ? s.lli.at("L1") : ' ';
                if (lli >= '0' && lli <= '9' && (lli - '0') % 2 == 1) phase0 = 0;  // loss of lock dropped
            } else if (oracle.types3.count(s.system)) {
                const auto& codes = oracle.types3.at(s.system);
                const char band = FirstBand(s.system, oracle.version);
                code0 = FirstValue3(s, codes, 'C', band, 48);
                phase0 = FirstValue3(s, codes, 'L', band, 48);
            }
            const int index = ExpectedIndex(s.system, s.prn);
            const bool stored =
                index != 0 && (v2 || (oracle.types3.count(s.system) &&
                                      AnyTaken3(s, oracle.types3.at(s.system), oracle.version)));
            EXPECT_EQ(r.satIndex[i], stored ? index : 0) << s.system << s.prn;
            if (!stored) continue;
            EXPECT_DOUBLE_EQ(r.codeM[0][i], code0) << s.system << s.prn;
            EXPECT_DOUBLE_EQ(r.phaseCycles[0][i], phase0) << s.system << s.prn;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, RinexObsFile,
    ::testing::Values("rinex/v2/14601736.18o", "rinex/v2/arlm200a.15o", "rinex/v2/delf0010.21o", "rinex/v2/demo.10o",
                      "rinex/v2/mixed211.05o", "rinex/v2/test_input_rinex2_obs_RinexObsFile.06o",
                      "rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx", "rinex/v3/demo3.10o", "rinex/v3/pdel0010.21o",
                      "rinex/v3/test_input_rinex3_76193040.14o",
                      "rinex/igs_2016_170/FAA100PYF_R_20161700100_15M_01S_MO",
                      "rinex/igs_2016_170/UCAL00CAN_S_20161700100_15M_01S_MO",
                      "static/geonet_0759_3040_2005/07590920.05o", "static/geonet_0759_3040_2005/30400920.05o",
                      "static/matrtklib_1m_2024/base.obs", "static/matrtklib_1m_2024/rover.obs",
                      "sp3/arlm_2015_200/arlm200b.15o", "kinematic/yamatogawa_2010/yamatogawa_rover.obs"));

}  // namespace
