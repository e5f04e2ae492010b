// Quality statistics of a real GEONET hour (30 s, GPS L1 C1 L2 P2), checked
// against code-minus-carrier multipath and slip detection recomputed here
// from the RINEX text itself.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "core/Satellites.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"
#include "tools/quality/ObsQualityStats.h"

namespace {

using obsfile_test::NoSettings;
using obsfile_test::Opened;
using obsfile_test::RecordingSolver;

// Every satellite of an epoch observed, and one more expected than seen.
class AllObservedSolver : public RecordingSolver {
public:
    // Observed and expected satellites both go into the GPS counters, so the sums over the file
    // differ by exactly one per epoch. The completeness test builds its denominator on that. The
    // flag arrays are indexed by satellite index, not by the slot in the epoch record.
    int SinglePositionForAnalyse(CEpoch* epoch, tag_SinglePosition* result) override {
        const tag_StaticEpoch& r = epoch->Record();
        result->gpsObserved = static_cast<int16_t>(r.satCount);
        result->gpsWithOrbit = static_cast<int16_t>(r.satCount + 1);
        for (int i = 0; i < r.satCount; ++i) {
            result->observed[r.satIndex[i]] = 1;
            result->aboveCutoff[r.satIndex[i]] = 1;
        }
        return 1;
    }
};

// Excludes at most one satellite. The default 0 excludes nothing, because index 0 belongs to no
// satellite group.
class KeepAll : public QualityCheckContext {
public:
    bool IsCancelled() const override { return false; }
    void SetProgress(int) override {}
    bool IsExcluded(int sat) const override { return sat == excluded; }
    int excluded = 0;
};

// One satellite's observations as the RINEX text holds them.
struct RawObs {
    // The order matters: ReadRinex2 fills this by position, in the column order of the file.
    // Phases are in cycles and codes in metres, and 0 stands for a missing value.
    double time, l1, c1, l2, p2;
};

// Keyed by PRN, which for GPS is also the satellite index the statistics use. satelliteEpochs
// counts each satellite listed in an epoch, even where some of its values are blank.
struct RawFile {
    std::map<int, std::vector<RawObs>> bySatellite;
    int epochs = 0;
    int satelliteEpochs = 0;
};

// Each value takes 16 columns, 14 for the number and two for flags, so value 2 starts at column
// 32. A line cut short before the value, or a blank field, gives 0.0 instead of letting std::stod
// throw.
double Field(const std::string& line, size_t i) {
    const std::string f = line.size() > i * 16 ? line.substr(i * 16, 14) : "";
    return f.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(f);
}

// A carrier phase flagged with a loss of lock (odd indicator) is no phase.
double Phase(const std::string& line, size_t i) {
    // The indicator follows the 14 digits of the value, at column 46 for value 2. A blank or
    // cut-off indicator counts as lock kept; only an odd digit turns the phase into 0, and
    // Recompute then skips the epoch.
    const size_t lli = i * 16 + 14;
    const bool lostLock = line.size() > lli && std::isdigit(static_cast<unsigned char>(line[lli])) &&
                          (line[lli] - '0') % 2 == 1;
    return lostLock ? 0.0 : Field(line, i);
}

// A plain RINEX 2 reader for GPS-only files with four types in one line;
// the spliced file's event records carry comments only.
RawFile ReadRinex2(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {}
    RawFile file;
    while (std::getline(in, line)) {
        // The satellite count sits in columns 29 to 31, so a shorter line cannot be an epoch
        // header.
        if (line.size() < 32) continue;
        const int count = std::stoi(line.substr(29, 3));
        if (line[28] > '1') {  // event records: comment lines, no observations
            for (int i = 0; i < count && std::getline(in, line); ++i) {}
            continue;
        }
        // Seconds of the day. Recompute only uses differences between epochs, so the day itself
        // does not matter.
        const double time = std::stoi(line.substr(10, 3)) * 3600 + std::stoi(line.substr(13, 3)) * 60 +
                            std::stod(line.substr(16, 11));
        // Satellites are listed from column 32 in groups of three characters. Continuation lines
        // have to be read here, before the observation lines, or the reader would take them for
        // observations.
        std::string prns = line.substr(32);
        while (static_cast<int>(prns.size()) < count * 3 && std::getline(in, line)) prns += line.substr(32);
        ++file.epochs;
        for (int s = 0; s < count; ++s) {
            // Four types fit in one line, so one line is read per satellite, in the order of the
            // list. The PRN is the last two characters of its group; the system letter is skipped.
            std::getline(in, line);
            const int prn = std::stoi(prns.substr(static_cast<size_t>(s) * 3 + 1, 2));
            file.bySatellite[prn].push_back(
                {time, Phase(line, 0), Field(line, 1), Phase(line, 2), Field(line, 3)});
            ++file.satelliteEpochs;
        }
    }
    return file;
}

// Dual-frequency slip detection and the 50-sample code-minus-carrier
// deviations of one satellite, written from the textbook combinations.
struct Oracle {
    // dev1 and dev2 grow together, one entry for each epoch that has 50 earlier ones in its arc.
    int slips = 0;
    std::vector<double> dev1, dev2;
};

// Walks the epochs once and keeps the state of the current arc: the code-minus-carrier values, the
// running sums of the Melbourne-Wuebbena value and the last geometry-free phase. A slip clears all
// of it.
Oracle Recompute(const std::vector<RawObs>& obs) {
    constexpr double c = 299792458.0, f1 = 1575.42e6, f2 = 1227.60e6;
    const double a = (f1 / f2) * (f1 / f2);
    Oracle o;
    std::vector<double> mp1, mp2;
    double mwSum = 0, mwSq = 0, lastGf = 0, lastTime = 0;
    int mwN = 0;
    for (const RawObs& e : obs) {
        // Skipped epochs leave lastTime alone, so dt spans the gap and the geometry-free limit
        // grows with it: 1.65 cycles at 30 s, 3.15 cycles after one missing epoch.
        if (e.l1 == 0 || e.l2 == 0) continue;
        const double dt = std::fabs(e.time - lastTime);
        lastTime = e.time;
        // Wide-lane phase minus narrow-lane code, in metres. Range and ionosphere cancel, so
        // within an arc it stays constant apart from noise and multipath.
        const double mw = c * (e.l1 - e.l2) / (f1 - f2) - (f1 * e.c1 + f2 * e.p2) / (f1 + f2);
        const double gf = e.l1 - f1 / f2 * e.l2;
        // Mean and variance cover only the earlier epochs of the arc, so the current value is
        // tested against a history it has not yet influenced.
        const double mean = mwN ? mwSum / mwN : 0;
        const double var = mwN ? mwSq / mwN - mean * mean : 0;
        // The first epoch of an arc has nothing to be compared with and can never be a slip. That
        // also makes the zeroed lastGf harmless after a restart, since it is set again before it
        // is next used.
        const bool slip = !mp1.empty() && ((mwN > 1 && std::fabs(mw - mean) > 6.88) || var > 2.0 ||
                                           std::fabs(gf - lastGf) > 0.05 * dt + 0.15);
        lastGf = gf;
        if (slip) {
            ++o.slips;
            mp1.clear();
            mp2.clear();
            mwSum = mwSq = 0;
            mwN = 0;
            lastGf = 0;
            // The slip epoch itself is not put into the new arc, which therefore begins with the
            // next usable epoch.
            continue;
        }
        mwSum += mw;
        mwSq += mw * mw;
        ++mwN;
        const double l1 = c / f1 * e.l1, l2 = c / f2 * e.l2;
        // The factors of each combination add up to zero, which removes the range, and they also
        // cancel the ionosphere. With a = 1.6469 the first is c1 - 4.0915 l1 + 3.0915 l2. The
        // ambiguities remain as a constant offset, which is why only deviations from a mean are
        // used.
        mp1.push_back(e.c1 - (1 + 2 / (a - 1)) * l1 + 2 / (a - 1) * l2);
        mp2.push_back(e.p2 - 2 * a / (a - 1) * l1 + (2 * a / (a - 1) - 1) * l2);
        const size_t n = mp1.size();
        if (n <= 50) continue;
        double m1 = 0, m2 = 0;
        // Averages the 50 values before the current one, without the current one itself. At n = 51
        // these are indexes 0 to 49, and index 50 is compared with their mean.
        for (size_t i = n - 51; i < n - 1; ++i) {
            m1 += mp1[i] / 50;
            m2 += mp2[i] / 50;
        }
        o.dev1.push_back(std::fabs(mp1.back() - m1));
        o.dev2.push_back(std::fabs(mp2.back() - m2));
    }
    return o;
}

// An empty list gives 0, the value expected of a satellite whose arcs never reach 51 epochs.
double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

class ObsQualityStatsGeonet : public ::testing::Test {
protected:
    // The epochs are scanned and the observations analysed before any test runs, because the
    // statistics work on the records this leaves in the file. The same text is then read
    // independently, and the epoch check keeps a failed parse from comparing empty against empty.
    void SetUp() override {
        obsPath = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o");
        const auto nav = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05n");
        VTEST_REQUIRE_DATA(obsPath);
        VTEST_REQUIRE_DATA(nav);
        ASSERT_TRUE(Opened(file.OpenFile(obsPath.string(), kReaderRinex, false)));
        file.ScanEpochs();
        ASSERT_TRUE(file.AddNavigationFile(nav.string()));
        ASSERT_EQ(file.AnalyseObservations(context, settings, &solver, 10.0f), 0);
        raw = ReadRinex2(obsPath);
        ASSERT_GT(raw.epochs, 100);
    }
    std::filesystem::path obsPath;
    CObsFile file;
    AllObservedSolver solver;
    NoSettings settings;
    KeepAll context;
    RawFile raw;
    ObsQualityStats stats;
};

TEST_F(ObsQualityStatsGeonet, MultipathAndSlipsMatchTheTextbookCombinations) {
    stats.ComputeMultipathStats(file, context);
    std::vector<double> all1, all2;
    int slips = 0;
    for (const auto& [prn, obs] : raw.bySatellite) {
        const Oracle o = Recompute(obs);
        SCOPED_TRACE(prn);
        const SatelliteQualityStats& s = stats.GetSatellite(prn);
        EXPECT_EQ(s.slips, o.slips);
        EXPECT_NEAR(s.mp1, Mean(o.dev1), 1e-6);
        EXPECT_NEAR(s.mp2, Mean(o.dev2), 1e-6);
        // The group value is the mean over all pooled samples, not a mean of satellite means, so
        // satellites with long arcs weigh more.
        all1.insert(all1.end(), o.dev1.begin(), o.dev1.end());
        all2.insert(all2.end(), o.dev2.begin(), o.dev2.end());
        slips += o.slips;
    }
    const GroupQualityStats& gps = stats.GetGroup(kQualityGps);
    ASSERT_GT(all1.size(), 100u);
    EXPECT_EQ(gps.samples, static_cast<int>(all1.size()));
    EXPECT_NEAR(gps.mp1, Mean(all1), 1e-6);
    EXPECT_NEAR(gps.mp2, Mean(all2), 1e-6);
    // The file holds GPS only, so the overall value has to equal that of the GPS group.
    EXPECT_DOUBLE_EQ(stats.GetOverallMp1(), gps.mp1);
    EXPECT_EQ(gps.observations, raw.satelliteEpochs);
    EXPECT_EQ(stats.GetTotalSlips(), slips);
    // Without slips the ratio is the observation count itself, which avoids a division by zero.
    EXPECT_EQ(gps.slipRatio, slips ? gps.observations / slips : gps.observations);
    // A geodetic receiver's code multipath: decimetres, not metres.
    EXPECT_GT(gps.mp1, 0.01);
    EXPECT_LT(gps.mp1, 2.0);
}

TEST_F(ObsQualityStatsGeonet, InjectedSlipRestartsTheArc) {
    stats.ComputeMultipathStats(file, context);
    // G07 is tracked without a gap all hour.
    CSatellite* g07 = nullptr;
    for (int i = 0; i < file.GetSatelliteCount(); ++i)
        if (file.GetSatellite(i)->GetId() == 7) g07 = file.GetSatellite(i);
    ASSERT_NE(g07, nullptr);
    const int satellite = 7;
    const int slipsBefore = stats.GetSatellite(satellite).slips;
    ASSERT_EQ(slipsBefore, 0);
    const int samplesBefore = stats.GetGroup(kQualityGps).samples;
    std::vector<SatellitePhase>& phases = g07->PhaseRecords();
    // The sample arithmetic below needs this exact length and an arc without slips: 120 epochs
    // give 120 - 50 = 70 samples.
    ASSERT_EQ(phases.size(), 120u);
    const size_t at = 60;
    // Shifting all later records makes one step at index 60 instead of a single bad value, which
    // would jump twice. Ten cycles exceed the 1.65 cycles that Recompute allows at 30 s.
    for (size_t i = at; i < phases.size(); ++i) phases[i].phase[0] += 10.0;  // ten-cycle L1 slip

    // Run again on the same object: the counts below only hold if each run starts from zero
    // instead of adding to the last.
    stats.ComputeMultipathStats(file, context);
    EXPECT_EQ(stats.GetSatellite(satellite).slips, slipsBefore + 1);
    EXPECT_EQ(stats.GetSlipEpochs().count(static_cast<int>(phases[at].time)), 1u);
    // The slip epoch is dropped, then the next 50 only refill the rings.
    EXPECT_EQ(stats.GetGroup(kQualityGps).samples, samplesBefore - 51);
}

// Code blunders that leave the Melbourne-Wuebbena value alone (P2 moved
// against P1 by the frequency ratio) are outliers, not slips: three are
// dropped, the fourth makes the arc refill its rings.
TEST_F(ObsQualityStatsGeonet, FourOutliersRefillTheRingsThreeDoNot) {
    stats.ComputeMultipathStats(file, context);
    const int samplesBefore = stats.GetGroup(kQualityGps).samples;
    CSatellite* g07 = nullptr;
    for (int i = 0; i < file.GetSatelliteCount(); ++i)
        if (file.GetSatellite(i)->GetId() == 7) g07 = file.GetSatellite(i);
    ASSERT_NE(g07, nullptr);
    ASSERT_EQ(g07->PhaseRecords().size(), 120u);
    // Each case starts again from this copy, otherwise the blunders of the first case would still
    // be there in the second.
    const std::vector<SatellitePhase> clean = g07->PhaseRecords();
    const double f1 = GetFrequencyBand1(7), f2 = GetFrequencyBand2(7);
    // G07's deviations start at its 51st epoch (index 50); the blunders
    // start at index 55.
    const std::vector<std::pair<int, int>> cases = {{3, 3}, {4, 4 + 50}};
    // Each pair holds the blunders and the samples lost. With four, indexes 50 to 54 give 5
    // samples, 55 to 58 are dropped, 59 to 108 refill and 109 to 119 give 11: 16 instead of 70, so
    // 54 are lost.
    for (const auto& [blunders, lost] : cases) {
        SCOPED_TRACE(blunders);
        g07->PhaseRecords() = clean;
        for (int i = 0; i < blunders; ++i) {
            SatellitePhase& e = g07->PhaseRecords()[static_cast<size_t>(55 + i)];
            e.pseudorange[0] += 2000.0;
            // In the code part of the combination, f1 * 2000 and f2 * 2000 * f1 / f2 cancel. The
            // phases are untouched, so neither slip test sees the blunder, while the multipath
            // value jumps by about 2000 m.
            e.pseudorange[1] -= 2000.0 * f1 / f2;
        }
        ObsQualityStats run;
        run.ComputeMultipathStats(file, context);
        EXPECT_EQ(run.GetSatellite(7).slips, 0);
        EXPECT_EQ(run.GetGroup(kQualityGps).samples, samplesBefore - lost);
    }
}

TEST_F(ObsQualityStatsGeonet, ExcludedSatelliteLeavesTheStatistics) {
    context.excluded = file.GetSatellite(0)->GetId();
    // Observations are counted per phase record, so leaving out the satellite must lower the group
    // count by just this number.
    const int own = static_cast<int>(file.GetSatellite(0)->PhaseRecords().size());
    ObsQualityStats all;
    KeepAll keep;
    all.ComputeMultipathStats(file, keep);
    stats.ComputeMultipathStats(file, context);
    EXPECT_EQ(stats.GetGroup(kQualityGps).observations, all.GetGroup(kQualityGps).observations - own);
    EXPECT_EQ(stats.GetSatellite(context.excluded).mp1, 0.0);
}

TEST_F(ObsQualityStatsGeonet, CompletenessAndLostEpochsFollowTheCountedEpochs) {
    stats.ComputeCompleteness(file);
    // The solver stand-in expects one satellite more than each epoch holds.
    ASSERT_EQ(file.GetExpectedCount(kQualityGps), raw.satelliteEpochs + raw.epochs);
    const double expected =
        static_cast<double>(file.GetObservedCount(kQualityGps)) / (raw.satelliteEpochs + raw.epochs);
    EXPECT_NEAR(stats.GetCompleteness(kQualityGps), expected, 1e-12);
    EXPECT_NEAR(stats.GetOverallCompleteness(), expected, 1e-12);
    // No GLONASS satellite was expected, and an expected count of zero gives 0.0 instead of a
    // division by zero.
    EXPECT_EQ(stats.GetCompleteness(kQualityGlonass), 0.0);

    // A complete 30 s hour: 3570 / 30 + 1 = 120 expected, 120 present.
    ASSERT_EQ(file.GetEpochCount(), raw.epochs);
    stats.ComputeLostEpochs(file);
    EXPECT_EQ(stats.GetLostEpochs(), 0);
}

// Signal strength: zeros are no values, GLONASS counts two signals, indexes
// outside the groups and excluded satellites count nothing.
TEST(ObsQualitySignalStrength, SumsCountsAndExtremesPerGroupAndSignal) {
    CObsFile file;
    // One row per epoch and one column per signal.
    const std::vector<std::array<int, 3>> g05 = {{40, 0, 45}, {43, 31, 0}, {38, 33, 47}};
    const std::vector<std::array<int, 3>> r01 = {{50, 44, 30}, {49, 0, 30}};
    auto epoch = std::make_unique<tag_StaticEpoch>();
    int b1 = 0, b2 = 0, b3 = 0;
    for (size_t e = 0; e < g05.size(); ++e) {
        // The record is reused, so it has to be cleared for satCount to start at 0 again.
        std::memset(epoch.get(), 0, sizeof *epoch);
        epoch->secondOfWeek = 1000.0 + static_cast<double>(e);
        // Index 38 is GLONASS and has zeros in the third epoch, 120 lies in no group, and 9 is the
        // satellite excluded below. The high 60 and low 20 would show up in the extremes if they
        // were counted.
        const std::vector<std::pair<int, std::array<int, 3>>> sats = {
            {5, g05[e]}, {38, e < r01.size() ? r01[e] : std::array<int, 3>{}}, {120, {60, 60, 60}}, {9, {20, 20, 20}}};
        for (const auto& [index, cn0] : sats) {
            const int i = epoch->satCount++;
            epoch->satIndex[i] = static_cast<uint16_t>(index);
            for (size_t b = 0; b < 3; ++b) {
                // The code is present for every signal, so a zero strength alone decides that a
                // value is left out.
                epoch->codeM[b][i] = 2.0e7;
                epoch->cn0DbHz[b][i] = static_cast<uint8_t>(cn0[b]);
            }
        }
        file.GetSatelliteList().AddEpoch(*epoch, 1.0, b1, b2, b3);
    }
    KeepAll context;
    context.excluded = 9;
    ObsQualityStats stats;
    stats.ComputeSignalStrengthStats(file, context);

    struct Case {
        int group, signal, count, sum, minimum, maximum, average;
    };
    const std::vector<Case> cases = {
        {kQualityGps, 0, 3, 121, 38, 43, 40},   {kQualityGps, 1, 2, 64, 31, 33, 32},
        {kQualityGps, 2, 2, 92, 45, 47, 46},    {kQualityGlonass, 0, 2, 99, 49, 50, 49},
        {kQualityGlonass, 1, 1, 44, 44, 44, 44}, {kQualityGlonass, 2, 0, 0, 0, 0, 0},
        {kQualityBds, 0, 0, 0, 0, 0, 0}};
    // Averages are cut to whole numbers: 121 / 3 gives 40 and 99 / 2 gives 49. A signal without
    // values keeps zeros in all fields, as does the third GLONASS signal despite its two values of
    // 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group * 10 + c.signal);
        const SignalStrengthStats& s = stats.GetSignalStrength(c.group, c.signal);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.sum, c.sum);
        EXPECT_EQ(s.minimum, c.minimum);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.average, c.average);
    }
}

// Both ends of the span are epochs: one missing epoch is one lost, at 1 s
// and at 30 s (where (span + 1) / interval would count one too few).
TEST(ObsQualityLostEpochs, CountsTheMissingEpoch) {
    using obsfile_test::GenEpoch;
    const std::vector<std::pair<const char*, std::vector<GenEpoch>>> cases = {
        {"1s", {{2021, 1, 1, 0, 0, 0.0}, {2021, 1, 1, 0, 0, 1.0}, {2021, 1, 1, 0, 0, 2.0},
                {2021, 1, 1, 0, 0, 4.0}, {2021, 1, 1, 0, 0, 5.0}}},
        {"30s", {{2021, 1, 1, 0, 0, 0.0}, {2021, 1, 1, 0, 0, 30.0}, {2021, 1, 1, 0, 1, 0.0},
                 {2021, 1, 1, 0, 2, 0.0}, {2021, 1, 1, 0, 2, 30.0}}},
    };
    // At 1 s the span is 5 s, so 5 / 1 + 1 = 6 epochs are expected and 5 are present. At 30 s it
    // is 150 / 30 + 1 = 6, whereas 151 / 30 would give 5 and hide the loss.
    for (const auto& [name, epochs] : cases) {
        SCOPED_TRACE(name);
        const auto path = obsfile_test::WriteRinex2(obsfile_test::TempFolder("quality_lost") / "lost.21o", epochs,
                                                    {"L1", "L2", "C1", "P2"});
        CObsFile file;
        ASSERT_TRUE(Opened(file.OpenFile(path.string(), kReaderRinex, false)));
        file.ScanEpochs();
        ASSERT_EQ(file.GetEpochCount(), 5);
        ObsQualityStats stats;
        stats.ComputeLostEpochs(file);
        EXPECT_EQ(stats.GetLostEpochs(), 1);
    }
}

// One index from each group, then two that belong to none. Those give -1, which must not be used
// as a group index.
TEST(ObsQualityGroups, IndexesMapToTheQualityOrder) {
    const std::vector<std::pair<int, int>> cases = {{1, kQualityGps},         {38, kQualityGlonass},
                                                    {71, kQualityGalileo},    {141, kQualityBds},
                                                    {211, kQualityBdsSet2},   {281, kQualityBdsSet3},
                                                    {401, kQualityAbove400},  {0, -1},
                                                    {120, -1}};
    for (const auto& [index, group] : cases) EXPECT_EQ(QualityGroupOf(index), group) << index;
}

}  // namespace
