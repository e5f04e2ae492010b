// Observation messages through the intake: base (918), rover (919) and
// compact (924) epochs built by a test-side encoder, decoded into the
// context's epoch record.
#include "IntakeFrames.h"
#include "RtkContext.h"
#include "RtkHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using intake_test::Body;
using intake_test::Frame;
using intake_test::FrameOptions;

struct Signal {
    uint8_t flags, snr, aux, lock;
    double value;      // pseudorange, or the 924 carrier value
    uint32_t carrier;  // 918/919 carrier; the 924 float offset is taken from offset
    float offset = 0.0f;
};

struct Sat {
    uint8_t index;
    uint8_t byte1;     // 918: base byte; 919/924: elevation
    uint16_t word;
    std::vector<Signal> signals;  // the signals the presence bits announce, in order
    double range = 0.0;           // 924 only
};

void Blocks(Body& b, const Sat& s, bool compact)
{
    for (const Signal& g : s.signals) {
        b.U8(g.flags).U8(g.snr).U8(g.aux).U8(g.lock).F64(g.value);
        if (compact)
            b.Raw(g.offset);
        else
            b.U32(g.carrier);
    }
}

// Base epoch: status GPS + BDS, base position, presence bits.
std::vector<uint8_t> BaseFrame(const std::vector<Sat>& sats, uint8_t mask1, uint8_t mask2, int countByte = -1)
{
    Body b;
    b.U8(0x11).U8(0).I16(7).I32(0).I16(-3).U8(9).U8(0);
    b.F64(-2148744.5).F64(4426641.25).F64(4044655.75);
    b.U8(countByte < 0 ? static_cast<uint32_t>(sats.size()) : static_cast<uint32_t>(countByte)).U8(mask1).U8(mask2).U8(0);
    for (const Sat& s : sats) {
        b.U8(s.index).U8(s.byte1).U16(s.word);
        Blocks(b, s, false);
    }
    FrameOptions o;
    o.formatWord = 1;
    return Frame(918, b.bytes, o);
}

std::vector<uint8_t> RoverFrame(const std::vector<Sat>& sats, uint8_t mask1, uint8_t mask2, uint8_t flags,
                                uint16_t formatWord = 128, uint32_t fraction = 0)
{
    Body b;
    b.U8(static_cast<uint32_t>(sats.size())).U8(mask1).U8(mask2).U8(flags).U8(1).U8(1).U8(0).U8(0);
    b.U32(fraction).I32(-2148000).I32(4426000).I32(4044000).I32(1500).I32(-250).I32(0).Zeros(16);
    if (formatWord > 128)
        b.U32(0xDEADBEEF);
    for (const Sat& s : sats) {
        b.U8(s.index).U8(s.byte1).U16(s.word);
        if (s.index == 0 || s.index > 203)
            b.Zeros(44);
        else
            Blocks(b, s, false);
    }
    FrameOptions o;
    o.formatWord = formatWord;
    return Frame(919, b.bytes, o);
}

struct ContextDeleter {
    void operator()(void* h) const { kinra::RtkRelease(h); }
};

class ObservationIntake : public ::testing::Test {
protected:
    std::unique_ptr<void, ContextDeleter> solver{kinra::RtkCreate()};

    kinra::CRtkContext& Ctx() { return *kinra::CRtkContext::FromHandle(solver.get()); }
    const tag_RtkEpoch_V3& Epoch() { return *Ctx().EpochHandle(); }
    int Offer(const std::vector<uint8_t>& f)
    {
        char log[256] = {};
        return kinra::RtkAddMessage(solver.get(), Ctx().StepHandle(), f.data(), static_cast<int>(f.size()), log,
                                    sizeof log);
    }
};

const Signal kGood{0x01, 45, 3, 9, 21000000.5, 110000000};

// The base road: engine A's satellite model takes the record's base
// position and the base values of its 16-bit value (-3 -> 71.88); a
// record with a single satellite leaves them as they were.
TEST_F(ObservationIntake, BaseEpochSetsTheEnginesBasePosition)
{
    const Sat gps{5, 0, 0, {kGood}};
    const Sat gps2{7, 0, 0, {kGood}};
    kinra::CSatModel& model = *Ctx().EngineA().GetSatModel();
    ASSERT_EQ(Offer(BaseFrame({gps}, 0x01, 0)), 918);
    EXPECT_DOUBLE_EQ(model.GetBasePosition().Norm(), 0.0);
    ASSERT_EQ(Offer(BaseFrame({gps, gps2}, 0x01, 0)), 918);
    const kinra::Vec3 base = model.GetBasePosition();
    EXPECT_DOUBLE_EQ(base.x, -2148744.5);
    EXPECT_DOUBLE_EQ(base.y, 4426641.25);
    EXPECT_DOUBLE_EQ(base.z, 4044655.75);
    double v1 = 0.0;
    double v2 = 0.0;
    EXPECT_TRUE(model.GetBaseValues(v1, v2));
    EXPECT_NEAR(v1, 71.88, 1e-9);
    EXPECT_NEAR(v2, 71.88, 1e-9);
    // The move from the centre is a moved base: the offset is the shift.
    EXPECT_TRUE(model.BaseMoved());
    EXPECT_DOUBLE_EQ(model.GetBaseOffset().x, -2148744.5);
}

TEST_F(ObservationIntake, BaseEpochFillsTheRecord)
{
    // GPS 5 with L1 below the strength threshold and a weak L2; BDS 150 on
    // three carriers; GLONASS 45 on two.
    const Sat gps{5, 0x22, 0x1234, {{0x01, 27, 1, 2, 2.1e7, 1000}, {0x01, 10, 3, 4, 2.2e7, 2000}, kGood}};
    const Sat bds{150, 0, 7, {kGood, {0x00, 40, 0, 0, 2.3e7, 3000}, kGood}};
    const Sat glo{45, 0, 0, {kGood, kGood}};
    ASSERT_EQ(Offer(BaseFrame({gps, bds, glo}, 0xFF, 0x00)), 918);
    const tag_RtkEpoch_V3& e = Epoch();
    EXPECT_EQ(e.msgId, 918);
    EXPECT_EQ(e.week, 1562);
    EXPECT_DOUBLE_EQ(e.timeOfWeekS, 515226.0);
    EXPECT_EQ(e.satCount, 3);
    EXPECT_DOUBLE_EQ(e.basePosM[1], 4426641.25);
    EXPECT_EQ(e.sourceKind, 7);
    EXPECT_EQ(e.msgWord, -3);
    EXPECT_EQ(e.sysSignal[0], 1);
    EXPECT_EQ(e.sysSignal[1], 1);
    EXPECT_EQ(e.sysSignal[2], 0);
    EXPECT_EQ(e.baseSatByte[0], 0x22);
    EXPECT_EQ(e.baseSatWord[0], 0x1234);
    // Weak L1: flags kept, values dropped. L2 has no strength test.
    EXPECT_EQ(e.sigFlags[0][0], 0x81);
    EXPECT_EQ(e.code[0][0], 0.0);
    EXPECT_EQ(e.sigFlags[1][0], 0x89);
    EXPECT_DOUBLE_EQ(e.code[1][0], 2.2e7);
    EXPECT_DOUBLE_EQ(e.carrier[1][0], 2000.0);
    // An invalid signal has no values.
    EXPECT_EQ(e.sigFlags[1][1], 0x00);
    EXPECT_EQ(e.carrier[1][1], 0.0);
    EXPECT_DOUBLE_EQ(e.carrier[2][1], 110000000.0);
    // GLONASS carries no third signal: its entry ends after two blocks.
    EXPECT_EQ(e.satId[2], 45);
    EXPECT_DOUBLE_EQ(e.code[1][2], 21000000.5);
    EXPECT_EQ(e.sigFlags[2][2], 0);
}

TEST_F(ObservationIntake, CountsAboveFortyGiveAnEmptyEpoch)
{
    std::vector<Sat> forty;
    for (int i = 0; i < 40; ++i)  // GPS 1..37 and QZSS 131..133
        forty.push_back(Sat{static_cast<uint8_t>(i < 37 ? 1 + i : 94 + i), 0, 0, {kGood}});
    ASSERT_EQ(Offer(BaseFrame(forty, 0x01, 0)), 918);
    EXPECT_EQ(Epoch().satCount, 40);
    EXPECT_EQ(Epoch().satId[39], 133);
    EXPECT_DOUBLE_EQ(Epoch().code[0][39], kGood.value);
    ASSERT_EQ(Offer(BaseFrame({}, 0x01, 0, 41)), 918);
    EXPECT_EQ(Epoch().satCount, 0);
}

// A count that the body cannot hold is refused and the record kept.
TEST_F(ObservationIntake, TruncatedEpochIsRefused)
{
    ASSERT_EQ(Offer(BaseFrame({Sat{5, 0, 0, {kGood}}}, 0x01, 0)), 918);
    std::vector<uint8_t> cut = RoverFrame({Sat{7, 30, 0, {kGood}}}, 0x01, 0, 0);
    // Announce a second satellite that is not there.
    std::vector<uint8_t> body(cut.begin() + 28, cut.end() - 4);
    body[0] = 2;
    EXPECT_EQ(Offer(Frame(919, body)), 0);
    EXPECT_EQ(Epoch().msgId, 918);
    EXPECT_EQ(Epoch().satId[0], 5);
    FrameOptions shortHeader;
    shortHeader.headerLength = 24;
    EXPECT_EQ(Offer(Frame(919, body, shortHeader)), 0);
}

TEST_F(ObservationIntake, RoverEpochFillsTheRecord)
{
    const Sat gps{12, static_cast<uint8_t>(-5), 0xBEEF, {kGood, {0x01, 30, 0, 9, 2.15e7, 555}, {0x02, 30, 0, 9, 2.2e7, 777}}};
    const Sat unknown{250, 0, 0, {}};
    const Sat gal{80, 60, 1, {kGood, {0x00, 0, 0, 0, 0.0, 0}, kGood}};
    // An earlier epoch leaves satellite 9 in entry 1.
    ASSERT_EQ(Offer(RoverFrame({gps, Sat{9, 10, 0, {kGood, kGood, kGood}}, gal}, 0x07, 0x07, 0)), 919);
    ASSERT_EQ(Epoch().satId[1], 9);
    ASSERT_EQ(Offer(RoverFrame({gps, unknown, gal}, 0x07, 0x07, 0x01, 128, 25000000)), 919);
    const tag_RtkEpoch_V3& e = Epoch();
    EXPECT_EQ(e.msgId, 919);
    EXPECT_EQ(e.sourceKind, 0);
    EXPECT_DOUBLE_EQ(e.timeOfWeekS, 515226.0025);
    EXPECT_EQ(e.approxPos[1], 4426000);
    EXPECT_DOUBLE_EQ(e.velocity[0], 1.5);
    EXPECT_EQ(e.satCount, 3);
    EXPECT_EQ(e.satElevation[0], -5);
    EXPECT_EQ(e.satWord[0], 0xBEEF);
    EXPECT_EQ(e.codeMetres[0], 21000000);
    EXPECT_EQ(e.sigFlags[0][0], 0x81);
    EXPECT_EQ(e.sigFlags[1][0], 0x81);  // format word 128: no older-kind mark
    EXPECT_DOUBLE_EQ(e.carrier[1][0], 555.0);
    // The third signal keeps its values even without the valid bit.
    EXPECT_EQ(e.sigFlags[2][0], 0x02);
    EXPECT_DOUBLE_EQ(e.code[2][0], 2.2e7);
    // The unknown satellite's 48 bytes are passed over; its entry is empty.
    EXPECT_EQ(e.satId[1], 0);
    EXPECT_EQ(e.satId[2], 80);
    EXPECT_DOUBLE_EQ(e.code[2][2], 21000000.5);
}

TEST_F(ObservationIntake, RoverFormatProfileAndDiscard)
{
    const Sat gps{12, 40, 0, {{0x01, 40, 1, 2, 2.1e7, 100}, {0x01, 41, 3, 4, 2.2e7, 200}}};
    // Four extra header bytes after format word 129; 71 marks the older L2.
    ASSERT_EQ(Offer(RoverFrame({gps}, 0x03, 0, 0, 129)), 919);
    EXPECT_DOUBLE_EQ(Epoch().code[1][0], 2.2e7);
    ASSERT_EQ(Offer(RoverFrame({gps}, 0x03, 0, 0, 71)), 919);
    EXPECT_EQ(Epoch().sigFlags[1][0], 0x89);

    kinra::RtkSendCommand(solver.get(), 6, 7);  // data profile 7: L2 replaces L1
    ASSERT_EQ(Ctx().Settings().GetDataProfile(), 7);
    ASSERT_EQ(Offer(RoverFrame({gps}, 0x03, 0, 0)), 919);
    EXPECT_DOUBLE_EQ(Epoch().code[0][0], 2.2e7);
    EXPECT_EQ(Epoch().snr[0][0], 41);
    EXPECT_EQ(Epoch().sigFlags[0][0], 0x01);
    EXPECT_EQ(Epoch().code[1][0], 0.0);

    ASSERT_EQ(Offer(RoverFrame({gps}, 0x03, 0, 0x04)), 919);
    EXPECT_EQ(Epoch().satCount, 0);
    EXPECT_EQ(Epoch().satId[0], 12);  // decoded, then discarded
}

// Excluded satellites are dropped from epochs at or after the start time.
TEST_F(ObservationIntake, ExclusionAppliesFromTheStartTime)
{
    kinra::RtkToggleSatExclusion(solver.get(), 12);
    const Sat gps{12, 40, 0, {kGood}};
    kinra::RtkSendCommand(solver.get(), 81, 515227);
    ASSERT_EQ(Offer(RoverFrame({gps}, 0x01, 0, 0)), 919);
    EXPECT_EQ(Epoch().satId[0], 12);
    kinra::RtkSendCommand(solver.get(), 81, 515226);
    ASSERT_EQ(Offer(RoverFrame({gps}, 0x01, 0, 0)), 919);
    EXPECT_EQ(Epoch().satId[0], 0);
}

TEST_F(ObservationIntake, CompactEpochCodesFromCarriers)
{
    int32_t f1[3];
    Ctx().EngineB().GetCarrierFreq(12, &f1[0], &f1[1], &f1[2]);
    Ctx().SetBaselineFreqB(13, 0, 0, 0);  // no carriers: no code
    Body b;
    const uint32_t count = 4;
    b.U8(count).U8(0x01).U8(0).U8(0x01).U8(1).U8(0).U8(0).U8(0);
    b.I32(20000000).I32(10000000).I32(0).I32(0).Zeros(2).U8(5).I32(5000000);
    b.F64(1.0).F64(2.0).F64(3.0).I32(1500).I32(-2500).I32(0);
    b.Raw(0.5f).Raw(-0.25f).Raw(0.0f).I32(11).I32(22).I32(33);
    const Signal zero{0x01, 40, 0, 0, 0.0, 0, 0.75f};
    const Signal some{0x01, 40, 0, 0, 0.01, 0, 2.5f};
    const Sat sats[] = {{12, 30, 1, {zero}, 2.2e7}, {13, 30, 1, {some}, 2.2e7}, {12, 30, 1, {some}, 2.2e7},
                        {12, 30, 1, {zero}, 2.2e7}};
    for (const Sat& s : sats) {
        b.U8(s.index).U8(s.byte1).U16(s.word).F64(s.range);
        Blocks(b, s, true);
    }
    ASSERT_EQ(Offer(Frame(924, b.bytes)), 924);
    const tag_RtkEpoch_V3& e = Epoch();
    EXPECT_EQ(e.sourceKind, 1);
    EXPECT_DOUBLE_EQ(e.clockTerms[0], 0.002);
    EXPECT_EQ(e.timeMs, 1);
    EXPECT_DOUBLE_EQ(e.timeOfWeekS, 515226.0005);
    EXPECT_DOUBLE_EQ(e.extraValues[1], -2.5);
    EXPECT_DOUBLE_EQ(e.velocity[1], -0.25);
    EXPECT_EQ(e.approxPos[2], 33);
    EXPECT_EQ(e.codeMetres[0], 22000000);
    EXPECT_EQ(e.sigFlags[0][0], 0x01);      // no bit 7 in 924
    EXPECT_EQ(e.code[0][0], 0.0);           // entry 0: the nudge leaves zero
    EXPECT_EQ(e.code[0][1], 0.0);           // 0 Hz: skipped
    EXPECT_DOUBLE_EQ(e.code[0][2], -0.01 * 299792458.0 / f1[0]);
    EXPECT_DOUBLE_EQ(e.carrier[0][2], -(2.5 + 0.01));
    EXPECT_DOUBLE_EQ(e.code[0][3], -3e-20 * 299792458.0 / f1[0]);
    EXPECT_DOUBLE_EQ(e.carrier[0][3], -(0.75 + 3e-20));
}

}  // namespace
