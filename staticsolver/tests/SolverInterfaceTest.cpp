// The exported class as the main program calls it: return codes for valid
// and invalid calls, the callback contract and ownership of the solver.
#include "Basaltdll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible_v<CBasaltdll>, "a copy would delete the solver twice");
static_assert(!std::is_copy_assignable_v<CBasaltdll>, "a copy would delete the solver twice");
static_assert(std::is_same_v<SolveCallback, int (*)(void*, int, uintptr_t, uintptr_t)>);
static_assert(sizeof(uintptr_t) == sizeof(void*), "callback addresses must not be cut");

struct CallbackLog {
    struct Call { void* owner; int kind; uintptr_t a, b; };
    static std::vector<Call>& Calls() { static std::vector<Call> c; return c; }
    static int Record(void* owner, int kind, uintptr_t a, uintptr_t b)
    {
        Calls().push_back({owner, kind, a, b});
        return 0;
    }
    static int Other(void* owner, int kind, uintptr_t, uintptr_t)
    {
        Calls().push_back({owner, -kind, 0, 0});
        return 0;
    }
};

std::unique_ptr<tagSOLVEINFO> DefaultSettings()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 9999;
    info->minEpochs = 5;
    info->leapSeconds = 18;
    info->bdsTimeOffsetS = 14.0;
    return info;
}

TEST(SolverInterface, EveryExportAnswersZeroWithoutABaseline)
{
    CBasaltdll dll;
    tag_StaticEpoch epoch{};
    tag_SinglePosition sp{};
    tag_ServerResult res{};
    tag_ServerResidual resid{};
    tag_ServerPosition pos{};
    tag_ServerEphemeris eph{};
    tag_TeshGloEphemeris glo{};
    static tagEpochOrbit orbit{};
    static tag_BaselineReport report{};
    uint16_t sats[2] = {1, 2};
    uint32_t values[2] = {};
    double x = 0, y = 0, z = 0;
    const std::function<int()> calls[] = {
        [&] { return dll.RemoveBaseline(); },
        [&] { return dll.SolveBaseline(5, &epoch); },
        [&] { return dll.SolveBaseline(11, &epoch); },
        [&] { return int(dll.SetParameter(1, 260)); },
        [&] { return int(dll.GetParameter(1)); },
        [&] { return dll.SetStaticFreq(5, 1, 2, 3); },
        [&] { return dll.CreateSatArray(2, sats); },
        [&] { return dll.AddEphemeris(&eph); },
        [&] { return dll.AddEphemerisGLO(&glo); },
        [&] { return dll.SendEpochOrbit(0, 2, sats, &orbit); },
        [&] { return dll.AddEpoch(7, &epoch, &epoch); },
        [&] { return dll.AddEpochDiff(7, &epoch); },
        [&] { return dll.AnalyseTwoEpoch(7, &epoch, &epoch); },
        [&] { return dll.SinglePosition(5, &epoch, &sp); },
        [&] { return dll.SinglePositionForAnalyse(5, &epoch, &sp); },
        [&] { return dll.GetResult(0, &res); },
        [&] { return dll.GetResidual(0, &resid); },
        [&] { return dll.GetResidualAbstract(0); },
        [&] { return dll.GetPositionError(0, &pos); },
        [&] { return dll.GetSatelliteUsedAbstract(1); },
        [&] { return dll.GetSatelliteUsedMsg(1, sats, values); },
        [&] { return dll.GetSatellitePos(1, 0.0, &x, &y, &z); },
        [&] { return dll.GetBaselineReport(&report); },
    };
    int k = 0;
    for (const auto& call : calls) EXPECT_EQ(call(), 0) << "call " << k++;
}

TEST(SolverInterface, CreateBaselineNeedsASettingsRecord)
{
    CBasaltdll dll;
    EXPECT_FALSE(dll.CreateBaseline(nullptr, nullptr, nullptr));
    EXPECT_EQ(dll.GetBaselineReport(nullptr), 0);   // still no solver
    auto info = DefaultSettings();
    EXPECT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    EXPECT_EQ(dll.GetBaselineReport(nullptr), 1);
    EXPECT_EQ(dll.RemoveBaseline(), 1);
    EXPECT_EQ(dll.RemoveBaseline(), 0);
}

TEST(SolverInterface, SecondCreateReplacesTheBaseline)
{
    // The usage list of the first baseline must not survive into the second.
    CBasaltdll dll;
    auto info = DefaultSettings();
    uint16_t sats[1] = {7};
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    ASSERT_EQ(dll.CreateSatArray(1, sats), 1);
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    EXPECT_EQ(dll.GetSatelliteUsedAbstract(7), 0);
    uint16_t codes[1] = {99};
    uint32_t values[1] = {99};
    EXPECT_EQ(dll.GetSatelliteUsedMsg(7, codes, values), 0);
    EXPECT_EQ(codes[0], 99);
}

struct ParameterCase { uint16_t id; uint32_t value; int32_t expected; };

TEST(SolverInterface, SetParameterCodes)
{
    CBasaltdll dll;
    auto info = DefaultSettings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    const ParameterCase cases[] = {
        {1, 260, 1}, {1, 259, 0}, {1, 0, 0},
        {2, 256, 1}, {2, 255, 0}, {5, 256, 1}, {5, 257, 0},
        {3, 60, 1}, {3, 61, 0},
        {4, 801, 1}, {4, 800, 0},
        {6, 0, 1}, {7, 123, 1},
        {8, 0x80000000u, 1},
        {9, 1, 0},
        {10, 986637, 1}, {11, 0x00FFFFFFu, 1}, {12, 0x0000FFFFu, 1}, {13, 1, 1},
        {14, 1, 0}, {999, 1, 0},
        {1000, 0xFFFFFFFFu, 1}, {1001, 1, 0}, {65535, 1, 0},
    };
    for (const ParameterCase& c : cases)
        EXPECT_EQ(dll.SetParameter(c.id, c.value), c.expected) << "id " << c.id << " value " << c.value;
    EXPECT_EQ(dll.GetParameter(8), 0);
}

TEST(SolverInterface, CallTypesAndTheirCodes)
{
    CBasaltdll dll;
    auto info = DefaultSettings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    tag_StaticEpoch epoch{};
    tag_SinglePosition sp{};
    EXPECT_EQ(dll.SolveBaseline(5, nullptr), -7004);
    EXPECT_EQ(dll.SolveBaseline(2, nullptr), 0);
    EXPECT_EQ(dll.SolveBaseline(9, nullptr), 0);
    EXPECT_EQ(dll.SolveBaseline(11, nullptr), 0);
    EXPECT_EQ(dll.SolveBaseline(12, nullptr), 0);
    EXPECT_EQ(dll.AddEpoch(10, &epoch, &epoch), -1);
    EXPECT_EQ(dll.AddEpoch(12, &epoch, &epoch), -1);
    EXPECT_EQ(dll.AddEpoch(11, &epoch, nullptr), -1);
    EXPECT_EQ(dll.AddEpoch(11, &epoch, &epoch), -1);   // no satellites: no station clock
    EXPECT_EQ(dll.AddEpochDiff(12, &epoch), -1);
    EXPECT_GE(dll.AddEpochDiff(11, &epoch), 0);
    EXPECT_EQ(dll.AnalyseTwoEpoch(11, &epoch, &epoch), -1);
    EXPECT_GE(dll.AnalyseTwoEpoch(12, &epoch, &epoch), 0);
    EXPECT_EQ(dll.SinglePosition(4, &epoch, &sp), 0);
    EXPECT_EQ(dll.SinglePosition(5, &epoch, &sp), -1);   // no satellites
    EXPECT_EQ(dll.SinglePositionForAnalyse(6, &epoch, &sp), 0);
}

TEST(SolverInterface, GettersOutOfRangeLeaveTheBufferUntouched)
{
    CBasaltdll dll;
    auto info = DefaultSettings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    tag_ServerResult res;
    std::memset(&res, 0xA5, sizeof res);
    tag_ServerResidual resid;
    std::memset(&resid, 0x5A, sizeof resid);
    static tag_BaselineReport report;
    std::memset(&report, 0x3C, sizeof report);
    const int indexes[] = {-1, 0, 1, 1 << 30, -(1 << 30)};
    for (int i : indexes) {
        EXPECT_EQ(dll.GetResult(i, &res), 0);
        EXPECT_EQ(dll.GetResidual(i, &resid), 0);
        EXPECT_EQ(dll.GetResidualAbstract(i), 0);
    }
    EXPECT_EQ(dll.GetBaselineReport(&report), 1);
    const auto* r = reinterpret_cast<const unsigned char*>(&res);
    const auto* s = reinterpret_cast<const unsigned char*>(&resid);
    const auto* b = reinterpret_cast<const unsigned char*>(&report);
    for (size_t k = 0; k < sizeof res; ++k) ASSERT_EQ(r[k], 0xA5);
    for (size_t k = 0; k < sizeof resid; ++k) ASSERT_EQ(s[k], 0x5A);
    for (size_t k = 0; k < sizeof report; ++k) ASSERT_EQ(b[k], 0x3C);
}

TEST(SolverInterface, CallerIndexesOutsideTheTablesAreRefused)
{
    CBasaltdll dll;
    auto info = DefaultSettings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    // Carrier tables hold 0..800: anything else is ignored, never written.
    const int sats[] = {-1, 801, 802, 100000, -100000};
    for (int s : sats) EXPECT_EQ(dll.SetStaticFreq(s, 1575420000, 1227600000, 1176450000), 0);

    static tagEpochOrbit block{};
    std::vector<uint16_t> list(400, 1);
    EXPECT_EQ(dll.SendEpochOrbit(-1, 1, list.data(), &block), 0);
    EXPECT_EQ(dll.SendEpochOrbit(288, 1, list.data(), &block), 0);
    EXPECT_EQ(dll.SendEpochOrbit(0, 289, list.data(), &block), 0);
    EXPECT_EQ(dll.SendEpochOrbit(0, 400, list.data(), &block), 0);

    uint16_t none[1] = {1};
    EXPECT_EQ(dll.CreateSatArray(0, none), 0);
    EXPECT_EQ(dll.CreateSatArray(0x8000, none), 0);   // negative as a 16-bit count
    EXPECT_EQ(dll.CreateSatArray(1, nullptr), 0);
    EXPECT_EQ(dll.CreateSatArray(1, none), 1);
}

TEST(SolverInterface, ReleaseReportsThroughTheLastCallbackGiven)
{
    CallbackLog::Calls().clear();
    auto info = DefaultSettings();
    int ownerA = 0, ownerB = 0;
    CBasaltdll a, b;
    ASSERT_TRUE(a.CreateBaseline(&ownerA, info.get(), &CallbackLog::Record));
    EXPECT_EQ(a.SolveBaseline(12, nullptr), 0);
    ASSERT_EQ(CallbackLog::Calls().size(), 1u);
    EXPECT_EQ(CallbackLog::Calls()[0].owner, &ownerA);
    EXPECT_EQ(CallbackLog::Calls()[0].kind, 1);
    EXPECT_EQ(CallbackLog::Calls()[0].a, 0u);
    EXPECT_EQ(CallbackLog::Calls()[0].b, 0u);

    // One slot per process: the second object's callback serves the first too.
    ASSERT_TRUE(b.CreateBaseline(&ownerB, info.get(), &CallbackLog::Other));
    EXPECT_EQ(a.SolveBaseline(11, nullptr), 0);
    ASSERT_EQ(CallbackLog::Calls().size(), 2u);
    EXPECT_EQ(CallbackLog::Calls()[1].owner, &ownerA);
    EXPECT_EQ(CallbackLog::Calls()[1].kind, -1);
}

}  // namespace
