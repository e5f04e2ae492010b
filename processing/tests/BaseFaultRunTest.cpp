// Faults of the base station's observations through the processing
// dialog's protocol: the simulated Spirent base with one satellite's
// carriers slipped, or its code 20 m off for ten seconds, against the
// dynamic rover. The library's base check compares each base epoch's
// carriers with the previous one and says so in its log; a slipped base
// carrier must not leave a wrong fix behind, and whole cycles that slip on
// both carriers alike are carried into the integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

// A change to one GPS satellite's observations of the base file from one
// time of day on (for a while): cycles added to L1C and L2X, metres to both
// codes (C1C, C2X).
struct BaseFault {
    const char* name;
    const char* sat;        // "G13"
    int fromSecond;         // seconds after 10:00:00
    int seconds;            // how long; 0 = to the end
    double l1Cycles;
    double l2Cycles;
    double codeM;
    // Every satellite's carriers (all frequencies alike, in metres) moved by
    // this, up or down by the parity of its number, or with alternate by
    // the parity of its line in the epoch.
    double spreadM = 0.0;
    bool alternate = false;
};

// The GPS observation fields of the set: C1C L1C D1C S1C C2X L2X ...,
// sixteen characters each after the three of the satellite.
constexpr int kC1 = 0, kL1 = 1, kC2 = 4, kL2 = 5;

void AddToField(std::string& line, int field, double delta) {
    const size_t at = 3 + 16 * static_cast<size_t>(field);
    if (delta == 0.0 || line.size() < at + 14) return;
    const std::string text = line.substr(at, 14);
    if (text.find_first_not_of(' ') == std::string::npos) return;
    char out[32];
    std::snprintf(out, sizeof out, "%14.3f", std::stod(text) + delta);
    line.replace(at, 14, out);
}

// Carrier frequencies (Hz) of the RINEX 3 bands of GPS and Galileo.
double BandFrequency(char band) {
    switch (band) {
    case '1': return 1575.42e6;
    case '2': return 1227.60e6;
    case '5': return 1176.45e6;
    case '6': return 1278.75e6;
    case '7': return 1207.14e6;
    case '8': return 1191.795e6;
    default: return 0.0;
    }
}

// The carrier fields of each system ('G', 'E') by the header's observation
// types: field index and frequency.
struct CarrierField {
    int field;
    double frequency;
};

void ReadTypes(const std::string& line, char& system, std::vector<CarrierField> (&fields)[2], int& next) {
    if (line[0] != ' ') {
        system = line[0];
        next = 0;
    }
    for (size_t at = 7; at + 3 <= 58; at += 4, ++next) {
        const std::string type = line.substr(at, 3);
        if (type[0] == ' ') break;
        if (type[0] == 'L') fields[system == 'G' ? 0 : 1].push_back({next, BandFrequency(type[1])});
    }
}

// Writes the base file with the fault applied; false when it cannot.
bool WriteFaultyBase(const std::filesystem::path& to, const BaseFault& fault) {
    std::ifstream in(ptest::SpirentDir() / "Base-static_MO_Spirent.obs");
    std::ofstream out(to);
    if (!in || !out) return false;
    std::string line;
    bool header = true;
    int second = -1;
    std::vector<CarrierField> carriers[2];
    char system = ' ';
    int next = 0;
    int lineInEpoch = 0;
    while (std::getline(in, line)) {
        const bool during = second >= fault.fromSecond && (fault.seconds == 0 || second < fault.fromSecond + fault.seconds);
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
            if (line.find("SYS / # / OBS TYPES") != std::string::npos) ReadTypes(line, system, carriers, next);
        } else if (fault.spreadM != 0.0 && during && (line[0] == 'G' || line[0] == 'E')) {
            const int prn = std::atoi(line.substr(1, 2).c_str());
            const int factor = (fault.alternate ? ++lineInEpoch : prn) % 2 == 0 ? 1 : -1;
            for (const CarrierField& f : carriers[line[0] == 'G' ? 0 : 1])
                AddToField(line, f.field, fault.spreadM * factor * f.frequency / 299792458.0);
        } else if (line.rfind("> ", 0) == 0) {
            int h = 0, m = 0;
            double s = 0.0;
            std::sscanf(line.c_str() + 13, "%d %d %lf", &h, &m, &s);
            second = (h - 10) * 3600 + m * 60 + static_cast<int>(std::lround(s));
            lineInEpoch = 0;
        } else if (line.rfind(fault.sat, 0) == 0 && during) {
            AddToField(line, kL1, fault.l1Cycles);
            AddToField(line, kL2, fault.l2Cycles);
            AddToField(line, kC1, fault.codeM);
            AddToField(line, kC2, fault.codeM);
        }
        out << line << '\n';
    }
    return static_cast<bool>(out);
}

bool OpenWithSpirentNavigation(CObsFile& file, const std::filesystem::path& obs) {
    return ptest::OpenWithNavigation(file, obs,
                                     {ptest::SpirentDir() / "RINEX_GN_Spirent.23N",
                                      ptest::SpirentDir() / "RINEX_EN_Spirent.23L"});
}

// What a run gave: fixed epochs, the worst of them against the truth, and
// the library's log.
struct RunOutcome {
    int fixed = 0;
    double worstFixedM = 0.0;
    std::vector<std::string> log;

    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The dynamic rover against a base file, through the controller with the
// library's log kept in a scratch project folder.
class BaseFaultRun : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
        dir = vtest::TestScratchFolder("basefault");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(truth.Load());
    }

    RunOutcome Run(const std::filesystem::path& baseFile) {
        RunOutcome outcome;
        ptest::QuietRun run;
        EXPECT_TRUE(OpenWithSpirentNavigation(run.base, baseFile));
        EXPECT_TRUE(ptest::OpenSpirentFile(run.rover, "Rover-dynamic_MO_Spirent.obs"));
        const std::filesystem::path project = dir / ("project" + std::to_string(++runs));
        std::filesystem::create_directories(project);
        run.config.SetProjectFolder(project.string() + "/");
        run.settings.sampleIntervalMs = 1000;
        run.settings.elevationMaskDeg = 10;
        run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
        run.settings.minEpochs = 5;
        run.settings.tropoModel = 0;
        run.settings.ionoModel = 0;
        run.settings.kinDiffFile = 1;
        EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
        run.controller.SetMessageTarget(&run.target);
        run.RunToEnd();
        EXPECT_TRUE(run.baseline.IsSolved());
        for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
            const CRecord& r = *run.baseline.GetRecord(i);
            if (r.GetSolutionType() != kSolutionFix) continue;
            ++outcome.fixed;
            XYZ t;
            if (!truth.At(r.GetTime(), t)) continue;
            const XYZ d = run.base.GetXyz() + r.GetVector() - t;
            outcome.worstFixedM = std::max(outcome.worstFixedM, std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z));
        }
        outcome.log = run.ReadDiffLog();
        return outcome;
    }

    std::filesystem::path dir;
    ptest::SpirentTruth truth;
    int runs = 0;
};

TEST_F(BaseFaultRun, TheBaseCheckRunsOnEveryBaseEpochOfTheUnbrokenFile) {
    const RunOutcome clean = Run(ptest::SpirentDir() / "Base-static_MO_Spirent.obs");
    EXPECT_GE(clean.fixed, 595);
    EXPECT_LT(clean.worstFixedM, 0.02);
    // Every base epoch after the first is compared with the one before.
    EXPECT_GE(clean.Count("Base check. Fr:"), 590);
    EXPECT_EQ(clean.Count("E0731"), 0);
    EXPECT_EQ(clean.Count("Base Slip"), 0);
}

TEST_F(BaseFaultRun, AFaultyBaseSatelliteLeavesNoWrongFix) {
    const BaseFault faults[] = {
        {"7 cycles on L1", "G13", 180, 0, 7.0, 0.0, 0.0},
        {"7 cycles on both carriers", "G13", 180, 0, 7.0, 7.0, 0.0},
        {"code 20 m off for 10 s", "G13", 180, 10, 0.0, 0.0, 20.0},
    };
    for (const BaseFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::filesystem::path file = dir / ("base" + std::to_string(runs) + ".obs");
        ASSERT_TRUE(WriteFaultyBase(file, fault));
        const RunOutcome run = Run(file);
        std::printf("%s: %d fixed, worst fixed %.4f m, %d base checks, %d E0731\n", fault.name, run.fixed,
                    run.worstFixedM, run.Count("Base check. Fr:"), run.Count("E0731"));
        EXPECT_LT(run.worstFixedM, 0.02) << "no fixed epoch beyond 2 cm";
        EXPECT_GE(run.Count("Base check. Fr:"), 580) << "the base check's line is in the library's log";
        EXPECT_GE(run.fixed, 560);
    }
}

// Whole cycles that slip on both carriers by the same distance (9 L1 and
// 7 L2 cycles lie 3 mm apart) pass the carriers' agreement test: the base
// check finds the slip in its solve and carries it into the satellite's
// integers, and the fix goes on.
// The base check's line of the base epoch at second (after 10:00:00): how
// many satellites it checked and how many it left out.
bool BaseCheckAt(const RunOutcome& run, int second, int& checked, int& bad) {
    char from[32];
    std::snprintf(from, sizeof from, "=> %9.2lf,", 36000.0 + second);
    for (const std::string& line : run.log) {
        const size_t at = line.find("Base check. Fr:");
        if (at == std::string::npos || line.find(from) == std::string::npos) continue;
        const size_t slip = line.find("Sat-Slip:");
        return slip != std::string::npos && std::sscanf(line.c_str() + slip, "Sat-Slip: %d - %d", &checked, &bad) == 2;
    }
    return false;
}

// Carriers of one base epoch that moved from the previous one by 2.7 cm,
// up or down: the base check keeps the larger group that agrees on one
// clock and leaves the others' carriers out of that epoch, so that no fix
// takes a base epoch that moved under it.
TEST_F(BaseFaultRun, BaseCarriersThatMovedApartStayOutOfTheirEpoch) {
    BaseFault fault{"carriers apart for one epoch", "", 180, 1, 0.0, 0.0, 0.0};
    fault.spreadM = 0.027;
    const std::filesystem::path file = dir / "apart.obs";
    ASSERT_TRUE(WriteFaultyBase(file, fault));
    const RunOutcome run = Run(file);
    int checked = 0, bad = 0;
    ASSERT_TRUE(BaseCheckAt(run, 180, checked, bad));
    std::printf("%d fixed, worst fixed %.4f m, base check at 10:03:00: %d - %d\n", run.fixed, run.worstFixedM,
                checked, bad);
    EXPECT_GE(bad, 5) << "the satellites that moved against the others are left out";
    EXPECT_LT(bad, checked - 5);
    EXPECT_LT(run.worstFixedM, 0.02) << "no fixed epoch beyond 2 cm";
    EXPECT_GE(run.fixed, 590);
}

// When no group of satellites agrees (every carrier 2.5 cm up or down, too
// little to single one out), the base epoch cannot be trusted: the base
// check says so (E0731) and the fixed ambiguities of its systems start
// afresh.
TEST_F(BaseFaultRun, ABaseEpochThatDoesNotFitDropsTheFixes) {
    BaseFault fault{"carriers apart for one epoch", "", 180, 1, 0.0, 0.0, 0.0};
    fault.spreadM = 0.025;
    fault.alternate = true;
    const std::filesystem::path file = dir / "unfit.obs";
    ASSERT_TRUE(WriteFaultyBase(file, fault));
    const RunOutcome run = Run(file);
    std::printf("%d fixed, worst fixed %.4f m, %d E0731\n", run.fixed, run.worstFixedM, run.Count("E0731"));
    EXPECT_GE(run.Count("E0731, M918 error, nSat="), 1) << "the base check's verdict is in the library's log";
    EXPECT_LT(run.worstFixedM, 0.02);
    EXPECT_GE(run.fixed, 560);
}

TEST_F(BaseFaultRun, AWholeCycleBaseSlipIsCarriedIntoTheIntegers) {
    const BaseFault fault{"9 and 7 cycles", "G13", 180, 0, 9.0, 7.0, 0.0};
    const std::filesystem::path file = dir / "slipped.obs";
    ASSERT_TRUE(WriteFaultyBase(file, fault));
    const RunOutcome run = Run(file);
    std::printf("%d fixed, worst fixed %.4f m\n", run.fixed, run.worstFixedM);
    bool found = false;
    for (const std::string& line : run.log)
        found = found || line.find("Base Slip, id= 13, Slip(L1:L2:L5)=(9:7:0)") != std::string::npos;
    EXPECT_TRUE(found) << "the slip is found and its whole cycles named";
    EXPECT_LT(run.worstFixedM, 0.02);
    EXPECT_GE(run.fixed, 590);
}

}  // namespace
