// The solver object: configuration from the settings copy, parameters,
// result tables and satellite usage markers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "XVectorSolve.h"

namespace basalt {
namespace {

std::unique_ptr<tagSOLVEINFO> Settings()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    return info;
}

std::unique_ptr<XVectorSolve> Make(const tagSOLVEINFO& info, void* owner = nullptr)
{
    return std::unique_ptr<XVectorSolve>(XVectorSolve::Create(info, owner));
}

TEST(SolverObject, DefaultsBeforeTheSettingsApply)
{
    const CStaticSolve fresh;
    EXPECT_EQ(fresh.systemMask, 0x80808080u);
    const int32_t thresholds[] = {35, 15, 32, 35, 35, 32, 35, 35, 35, 35, 35};
    for (int k = 0; k < kSignalThresholdCount; ++k) EXPECT_EQ(fresh.signalThresholds[k], thresholds[k]);
    EXPECT_EQ(fresh.bdsTimeOffset, 14.0);
    EXPECT_EQ(fresh.galTimeOffset, 0.0);
    EXPECT_EQ(fresh.leapSeconds, 18.0);
    EXPECT_EQ(fresh.sppLastTime, -9999.0);
    EXPECT_EQ(fresh.spareParameter, -1);
    // sqrt(GM) of the broadcast models, IS-GPS-200: GM = 3.986005e14 m^3/s^2.
    EXPECT_NEAR(fresh.modelConstants[1] * fresh.modelConstants[1], 3.986005e14, 1.0);
    EXPECT_EQ(fresh.report.reportKind, 0);
    EXPECT_TRUE(fresh.results.empty() && fresh.markers.empty() && fresh.residuals.empty());
}

TEST(SolverObject, ConfigurationFromTheSettingsCopy)
{
    auto info = Settings();
    info->systemMask = 0x80008000u;
    info->bdsTimeOffsetS = 14.5;
    info->galTimeOffsetS = 0.25;
    info->baseFileKind = 3;
    info->roverFileKind = 4;
    info->base.codeBias = 150;
    info->rover.codeBias = -250;
    info->roverConstraint = 1;
    info->roverConstraintDivisor = 0.03;
    info->cancelWord = 1;
    int owner = 0;
    auto solver = Make(*info, &owner);
    ASSERT_TRUE(solver);
    EXPECT_EQ(solver->systemMask, 0x80008000u);
    EXPECT_EQ(solver->bdsTimeOffset, 14.5);
    EXPECT_EQ(solver->galTimeOffset, 0.25);
    EXPECT_EQ(solver->baseFileKind, 3);
    EXPECT_EQ(solver->roverFileKind, 4);
    EXPECT_DOUBLE_EQ(solver->stationBiasDiff, -4.0);
    EXPECT_EQ(solver->extraOptionFlag, 1);
    EXPECT_EQ(solver->extraOptionValue, 0.03);
    EXPECT_EQ(solver->owner, &owner);
    EXPECT_EQ(std::memcmp(&solver->settings, info.get(), sizeof *info), 0);

    // The copy is taken once: later changes to the caller's record do not reach it.
    info->cancelWord = 0;
    EXPECT_EQ(solver->settings.cancelWord, 1);
}

struct BiasCase { int32_t baseKind, roverKind; double expected; };

TEST(SolverObject, StationCodeBiasOnlyBetweenDifferentReceiverKinds)
{
    const BiasCase cases[] = {{1, 1, 1.0}, {2, 2, 0.0}, {0, 0, 0.0}, {1, 2, 1.0}, {5, 1, 1.0}};
    for (const BiasCase& c : cases) {
        auto info = Settings();
        info->baseFileKind = c.baseKind;
        info->roverFileKind = c.roverKind;
        info->base.codeBias = 100;
        info->rover.codeBias = 200;
        auto solver = Make(*info);
        EXPECT_DOUBLE_EQ(solver->stationBiasDiff, c.expected) << c.baseKind << "/" << c.roverKind;
    }
    auto info = Settings();
    info->roverConstraintDivisor = 0.03;   // switch off: the divisor is not taken
    EXPECT_EQ(Make(*info)->extraOptionValue, 0.0);
}

TEST(SolverObject, ParametersLandInTheirThresholdSlots)
{
    auto solver = Make(*Settings());
    EXPECT_EQ(solver->SetParameter(10, 986637), 1);          // bytes 13, 14, 15
    EXPECT_EQ(solver->SetParameter(11, 0x00282930u), 1);     // 48, 41, 40
    EXPECT_EQ(solver->SetParameter(13, 0x11223344u), 1);     // 68, 51, 34 (byte 3 unused)
    EXPECT_EQ(solver->SetParameter(12, 0x00000A0Bu), 1);     // 11, 10
    const int32_t expected[] = {13, 14, 15, 48, 41, 40, 68, 51, 34, 11, 10};
    for (int k = 0; k < kSignalThresholdCount; ++k) EXPECT_EQ(solver->signalThresholds[k], expected[k]) << k;
    EXPECT_EQ(solver->SetParameter(8, 0x00800080u), 1);
    EXPECT_EQ(solver->systemMask, 0x00800080u);
    EXPECT_EQ(solver->SetParameter(1000, 77), 1);
    EXPECT_EQ(solver->spareParameter, 77);
}

TEST(SolverObject, SetStaticFreqChangesOnlyValidIndexes)
{
    auto solver = Make(*Settings());
    EXPECT_EQ(solver->SetStaticFreq(141, 1575420000, 1176450000, 1207140000), 0);
    EXPECT_EQ(solver->carriers.At(kColF2, 141), 1176450000.0);
    const double last = solver->carriers.At(kColF1, 800);
    EXPECT_EQ(solver->SetStaticFreq(801, 1, 2, 3), 0);
    EXPECT_EQ(solver->SetStaticFreq(-1, 1, 2, 3), 0);
    EXPECT_EQ(solver->carriers.At(kColF1, 800), last);
}

tag_ServerResult Row(int type, double rms)
{
    tag_ServerResult r{};
    r.solutionType = type;
    r.rmsM = rms;
    return r;
}

TEST(SolverObject, ResultRowsOnePerRunOfEqualTypes)
{
    struct Case { std::vector<int> types; std::vector<int> rows; };
    const Case cases[] = {
        {{5, 5}, {5}},
        {{3, 5, 3}, {3, 5, 3}},
        {{3, 3, 5, 5, 5}, {3, 5}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto solver = Make(*Settings());
        for (size_t k = 0; k < c.types.size(); ++k) solver->AddResult(Row(c.types[k], double(k)));
        ASSERT_EQ(solver->results.size(), c.rows.size());
        for (size_t k = 0; k < c.rows.size(); ++k) {
            tag_ServerResult out{};
            ASSERT_EQ(solver->GetResult(int(k), &out), 1);
            EXPECT_EQ(out.solutionType, c.rows[k]);
        }
        tag_ServerResult out{};
        EXPECT_EQ(solver->GetResult(int(c.rows.size()), &out), 0);
        EXPECT_EQ(solver->GetResult(-1, &out), 0);
    }
    // The replacing row is the newer one.
    auto solver = Make(*Settings());
    solver->AddResult(Row(5, 0.1));
    solver->AddResult(Row(5, 0.2));
    tag_ServerResult out{};
    ASSERT_EQ(solver->GetResult(0, &out), 1);
    EXPECT_EQ(out.rmsM, 0.2);
}

TEST(SolverObject, GettersCopyStoredRowsByteForByte)
{
    auto solver = Make(*Settings());
    auto rec = std::make_unique<tag_ServerResidual>();
    std::memset(rec.get(), 0x11, sizeof *rec);
    rec->recordSize = 556;
    rec->satCount = 9;
    solver->residuals.push_back(std::move(rec));
    tag_ServerPosition p{};
    p.timeS = 345600.0;
    p.rmsM = 0.004;
    solver->positions.push_back(p);

    tag_ServerResidual out{};
    ASSERT_EQ(solver->GetResidual(0, &out), 1);
    EXPECT_EQ(std::memcmp(&out, solver->residuals[0].get(), sizeof out), 0);
    EXPECT_EQ(solver->GetResidualAbstract(0), 9);
    EXPECT_EQ(solver->GetResidualAbstract(1), 0);
    tag_ServerPosition pout{};
    ASSERT_EQ(solver->GetPositionError(0, &pout), 1);
    EXPECT_EQ(pout.timeS, 345600.0);
    EXPECT_EQ(pout.rmsM, 0.004);
    EXPECT_EQ(solver->GetPositionError(1, &pout), 0);
    EXPECT_EQ(solver->GetResidual(0, nullptr), 0);
}

TEST(SolverObject, UsageMarkersAreKeyedByTheFullIndex)
{
    auto solver = Make(*Settings());
    // 300 and 44 share the low byte; a byte key would make 300 find nothing
    // and 44 find the marker of 300.
    const uint16_t sats[] = {300, 44, 300, 801};
    ASSERT_EQ(solver->CreateSatArray(4, sats), 1);
    ASSERT_EQ(solver->markers.size(), 4u);
    EXPECT_EQ(solver->FindSatelliteMarker(300), solver->markers[0].get());
    EXPECT_EQ(solver->FindSatelliteMarker(44), solver->markers[1].get());
    EXPECT_EQ(solver->FindSatelliteMarker(801), solver->markers[3].get());
    EXPECT_EQ(solver->FindSatelliteMarker(556), nullptr);   // 556 & 0xFF == 44
    EXPECT_EQ(solver->FindSatelliteMarker(45), nullptr);

    CSateMarker& m = *solver->markers[0];
    m.codes = {kUsageFirstStart, kUsageEnd, kUsageLaterStart, kUsageEnd};
    m.values = {345600, 346200, 346800};   // one short: copies stop at the shorter array
    EXPECT_EQ(solver->GetSatelliteUsedAbstract(300), 3);
    EXPECT_EQ(solver->GetSatelliteUsedAbstract(44), 0);
    uint16_t codes[4] = {9, 9, 9, 9};
    uint32_t values[4] = {9, 9, 9, 9};
    EXPECT_EQ(solver->GetSatelliteUsedMsg(300, codes, values), 3);
    EXPECT_EQ(codes[2], kUsageLaterStart);
    EXPECT_EQ(values[2], 346800u);
    EXPECT_EQ(codes[3], 9);
    EXPECT_EQ(values[3], 9u);
}

}  // namespace
}  // namespace basalt
