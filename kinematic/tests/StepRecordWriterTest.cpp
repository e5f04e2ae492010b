// The step record written from an epoch, from a step solution and from a
// velocity: every field read back at its byte offset.
#include "step/StepFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

template <typename T>
T At(const tag_StepModel& s, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
    return v;
}

constexpr int32_t kL1 = 1575420000;
constexpr int32_t kL2 = 1227600000;
constexpr double kC = 299792458.0;

class StepRecordWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        f_.Reset(nullptr, nullptr);
        std::memset(&e_, 0, sizeof e_);
        std::memset(&out_, 0xAB, sizeof out_);
        e_.sysMask1 = 0x07;
        e_.sysMask2 = 0x01;
        e_.epochFlags = 0x01;
        e_.epochAux = 9;
        e_.sysSignal[2] = 5;
        e_.timeOfWeekS = 345600.25;
        e_.satCount = 3;
        const uint8_t ids[3] = {17, 0, 23};
        for (int i = 0; i < 3; ++i) {
            e_.satId[i] = ids[i];
            e_.satElevation[i] = static_cast<int8_t>(30 + i);
            e_.satWord[i] = static_cast<uint16_t>(1000 + i);
            for (int fr = 0; fr < 3; ++fr) {
                e_.sigFlags[fr][i] = static_cast<uint8_t>(1 + fr);
                e_.sigAux[fr][i] = static_cast<uint8_t>(10 + fr);
                e_.snr[fr][i] = static_cast<uint8_t>(40 + fr);
                e_.code[fr][i] = 2.0e7 + fr;
                e_.carrier[fr][i] = 1.0e8 + 1000.0 * fr + i;
            }
        }
        f_.SetCarriers(17, kL1, kL2, 0);
        f_.SetCarriers(23, kL1, 0, 0);
        f_.SetLockMarker(1, 17, 7);
        // Two carrier steps of satellite 17 counted 3 and then -1 whole
        // cycles on its first frequency.
        StepResiduals(17, 3.04, 0.0);
        StepResiduals(17, -0.98, 0.0);
    }

    // One carrier step (gapS long) of a satellite whose residuals against
    // the predicted change are r1 and r2 cycles (0 = no carrier): the filter
    // books their whole cycles and whether each lay near one.
    void StepResiduals(int sat, double r1, double r2, double gapS = 1.0)
    {
        tag_RtkEpoch_V3 d;
        std::memset(&d, 0, sizeof d);
        d.timeGapS = gapS;
        d.satCount = 1;
        d.satId[0] = static_cast<uint8_t>(sat);
        d.carrier[0][0] = r1;
        d.carrier[1][0] = r2;
        tag_StepModel scratch;
        f_.BookCarrierResiduals(d, 0, 0.0, scratch);
    }

    kinra::CStepFilter f_;
    tag_RtkEpoch_V3 e_;
    tag_StepModel out_;
};

TEST_F(StepRecordWriter, EpochFieldsLandAtTheirOffsets)
{
    // A step accepted on the chain of a fixed result: step mode 4.
    f_.SetStepType(4);
    f_.MarkStep(345600.25);
    f_.Status().byte2 = 2;
    f_.Status().value = -5;
    f_.Status().words[4] = 321;
    f_.SetStepCounter(12);
    const double pos[3] = {4.1e6, 1.2e6, 4.7e6};
    f_.FillOutputEpoch(true, e_, pos, out_);

    EXPECT_EQ(At<uint8_t>(out_, 0), 0x07);
    EXPECT_EQ(At<uint8_t>(out_, 1), 0x01);
    EXPECT_EQ(At<uint8_t>(out_, 2), 0x01);
    EXPECT_EQ(At<uint8_t>(out_, 3), 2);
    EXPECT_EQ(At<uint8_t>(out_, 6), 5);
    EXPECT_EQ(At<uint8_t>(out_, 8), 9);
    EXPECT_EQ(At<uint8_t>(out_, 10), 1);
    EXPECT_EQ(At<uint8_t>(out_, 11), 0);   // step-ready flag clear
    EXPECT_EQ(At<int32_t>(out_, 12), 4);
    EXPECT_EQ(At<int32_t>(out_, 16), -5);
    EXPECT_EQ(At<int32_t>(out_, 24), 12);
    EXPECT_EQ(At<int16_t>(out_, 44), 321);
    EXPECT_DOUBLE_EQ(At<double>(out_, 56), 345600.25);
    EXPECT_DOUBLE_EQ(At<double>(out_, 184), 4.7e6);
    EXPECT_EQ(At<int32_t>(out_, 208), 3);

    // Entry 0 (satellite 17) and entry 2 (satellite 23); entry 1 untouched.
    EXPECT_EQ(At<uint8_t>(out_, 224), 17);
    EXPECT_EQ(At<uint8_t>(out_, 225), 0xAB);
    EXPECT_EQ(At<uint8_t>(out_, 226), 23);
    EXPECT_EQ(At<uint8_t>(out_, 266), 32);
    EXPECT_EQ(At<int32_t>(out_, 304 + 8), 1002);
    EXPECT_EQ(At<uint8_t>(out_, 464 + 80 + 2), 3);
    EXPECT_EQ(At<uint8_t>(out_, 584 + 40 + 0), 11);
    EXPECT_EQ(At<uint8_t>(out_, 784 + 80 + 2), 42);
    EXPECT_EQ(At<uint8_t>(out_, 904 + 40 + 0), 7);
    EXPECT_EQ(At<uint8_t>(out_, 904 + 40 + 2), 0);
    EXPECT_EQ(At<int32_t>(out_, 1024 + 160 + 0), kL2);
    EXPECT_EQ(At<int32_t>(out_, 1024 + 8), kL1);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3264 + 1280 + 16), 2.0e7 + 2);
    // Carrier minus the whole cycles the carrier steps counted.
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584), 1.0e8 - 2.0);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584 + 640 + 16), 1.0e8 + 1002.0);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584 + 1280 + 8 * 2), 1.0e8 + 2002.0);
}

// The step mode tells the engine whether this epoch's step runs on from a
// fixed result: the bridge saves such epochs and matches all others.
TEST_F(StepRecordWriter, StepModeIsTheKeptTypeOfAnAcceptedStep)
{
    struct Case {
        int keptType;
        bool accepted;
        int mode;
    };
    const Case cases[] = {{4, true, 4}, {5, true, 5}, {4, false, 0}, {1, false, 0}};
    const double pos[3] = {4.1e6, 1.2e6, 4.7e6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptType * 10 + c.accepted);
        f_.ClearStepValid();
        f_.SetStepType(c.keptType);
        if (c.accepted)
            f_.MarkStep(345600.25);
        f_.FillOutputEpoch(true, e_, pos, out_);
        EXPECT_EQ(At<int32_t>(out_, 12), c.mode);
    }
    // A failed step writes an empty step: it is no fixed step either.
    f_.SetStepType(4);
    f_.MarkStep(345601.25);
    f_.WriteStep(out_, false, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr);
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_EQ(At<int32_t>(out_, 12), 0);
    EXPECT_EQ(f_.StepType(), 1);
}

// Over a step longer than two seconds the carrier prediction is too loose
// to tell a slip from its own miss: the carrier handed on keeps its cycles.
TEST_F(StepRecordWriter, ALongStepCountsNoWholeCycle)
{
    const double pos[3] = {};
    StepResiduals(17, 1.04, 0.0, 2.0);
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584), 1.0e8 - 3.0);
    StepResiduals(17, 1.04, 0.0, 30.0);
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584), 1.0e8 - 3.0);
}

TEST_F(StepRecordWriter, ReservedEntriesAndScaledCarriers)
{
    e_.satReserved[2] = 1;
    f_.SetStepReady(true);
    const double pos[3] = {};
    f_.FillOutputEpoch(false, e_, pos, out_);
    EXPECT_EQ(At<uint8_t>(out_, 10), 0);
    EXPECT_EQ(At<uint8_t>(out_, 11), 0xAB);  // left as it is
    EXPECT_EQ(At<uint8_t>(out_, 226), 0xAB);
    EXPECT_DOUBLE_EQ(At<double>(out_, 3584 + 640), -0.00390625 * (1.0e8 + 1000.0));
}

TEST_F(StepRecordWriter, GeometryFreeCarrierFeedsTheJitter)
{
    f_.SetJitterSlot(17, 0);
    f_.SetJitterSlot(23, 1);
    // Both carriers of the last step lay near a whole cycle; satellite 23
    // has no second carrier frequency.
    for (int sat : {17, 23})
        StepResiduals(sat, 0.02, -0.03);
    const double pos[3] = {};
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_EQ(At<uint8_t>(out_, 704), 0);
    // Move L1 of satellite 17 by 3 mm of the geometry-free value.
    e_.carrier[0][0] += 0.003 / kC * kL1;
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_EQ(At<uint8_t>(out_, 704), 2);   // samples 100, 103: mean 101
    EXPECT_EQ(At<uint8_t>(out_, 744), 3);
    // Satellite 23 has no second carrier frequency: no value, no update.
    EXPECT_EQ(At<uint8_t>(out_, 706), 0);
    EXPECT_EQ(At<uint8_t>(out_, 746), 0);
    EXPECT_EQ(f_.JitterValueOf(23), 0);

    // A second carrier off a whole cycle in the next step copies the
    // stored estimate.
    StepResiduals(17, 0.01, 0.4);
    e_.carrier[0][0] += 1.0e6;
    f_.FillOutputEpoch(true, e_, pos, out_);
    EXPECT_EQ(At<uint8_t>(out_, 704), 2);
    EXPECT_EQ(At<uint8_t>(out_, 744), 3);
}

TEST_F(StepRecordWriter, StepSolutionAccumulatesCovariance)
{
    f_.SetStepCount(0, 5);
    f_.SetStepCount(1, 6);
    f_.WriteStep(out_, true, 1000.5, 9, 0.01, 2.0, 3.5, 1.25, -0.5, nullptr);
    EXPECT_FLOAT_EQ(At<float>(out_, 48), 0.02f);
    EXPECT_FLOAT_EQ(At<float>(out_, 52), 2.0f);
    EXPECT_EQ(At<int32_t>(out_, 24), 5);
    EXPECT_EQ(At<int32_t>(out_, 28), 6);
    EXPECT_EQ(At<int32_t>(out_, 32), 9);
    EXPECT_DOUBLE_EQ(At<double>(out_, 64), 1.25);
    EXPECT_DOUBLE_EQ(At<double>(out_, 72), 1000.5);
    EXPECT_DOUBLE_EQ(At<double>(out_, 80), -0.5);
    EXPECT_DOUBLE_EQ(At<double>(out_, 88), 3.5);

    const double cov[6] = {1e-4, 2e-4, 6e-4, 1e-5, 2e-5, 3e-5};
    f_.WriteStep(out_, true, 1001.5, 9, 0.01, 2.0, 3.5, 1.25, -0.5, cov);
    f_.WriteStep(out_, true, 1002.5, 9, 0.01, 2.0, 3.5, 1.25, -0.5, cov);
    EXPECT_FLOAT_EQ(At<float>(out_, 48), static_cast<float>(std::sqrt(18e-4)));
    EXPECT_FLOAT_EQ(At<float>(out_, 96 + 20), 6e-5f);
    EXPECT_DOUBLE_EQ(f_.KeptStepTime(), 1002.5);

    f_.SetStepFlag(true);
    f_.WriteStep(out_, false, 1003.5, 9, 0.01, 2.0, 3.5, 1.25, -0.5, nullptr);
    EXPECT_TRUE(f_.StepReady());
    EXPECT_FALSE(f_.StepFlag());
    EXPECT_EQ(f_.StepCount(0), 0);
    EXPECT_EQ(f_.StepCount(1), 0);
    for (size_t off : {12u, 24u, 28u, 32u})
        EXPECT_EQ(At<int32_t>(out_, off), 0) << off;
    EXPECT_DOUBLE_EQ(At<double>(out_, 72), 1002.5);
}

TEST_F(StepRecordWriter, VelocityInMillimetresSaturates)
{
    const double v[4] = {1.2349, -0.0019, 1e12, std::numeric_limits<double>::quiet_NaN()};
    const float cov[6] = {1, 2, 3, 4, 5, 6};
    kinra::CStepFilter::WriteVelocity(out_, v, cov);
    EXPECT_EQ(At<int32_t>(out_, 192), 1234);
    EXPECT_EQ(At<int32_t>(out_, 196), -1);
    EXPECT_EQ(At<int32_t>(out_, 200), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(At<int32_t>(out_, 204), 0);
    EXPECT_FLOAT_EQ(At<float>(out_, 140), 6.0f);
    EXPECT_FLOAT_EQ(At<float>(out_, 120), 1.0f);
}

TEST_F(StepRecordWriter, CarrierFrequenciesByIndex)
{
    int32_t a = 1, b = 1, c = 1;
    f_.GetCarrierFreqs(17, a, b, c);
    EXPECT_EQ(a, kL1);
    EXPECT_EQ(b, kL2);
    EXPECT_EQ(c, 0);
    f_.GetCarrierFreqs(204, a, b, c);
    EXPECT_EQ(a, 0);
}

}  // namespace

namespace {

TEST(StepReport, SummaryAndEntryRows)
{
    kinra::CStepFilter f;
    f.Reset(nullptr, nullptr);
    char buffer[8192] = {};
    f.LogSink().Open(buffer, sizeof buffer);

    tag_StepModel rec = {};
    rec.satCount = 3;
    rec.satIndex[0] = 7;
    rec.satIndex[2] = 123;
    rec.elevationDeg[0] = 45;
    rec.elevationDeg[2] = 9;
    rec.perSatellite[0] = 3;   // frequency flags of entry 0 (offset 464)
    rec.perSatellite[2] = 5;
    const double residuals[kinra::kMaxEpochSats] = {0.0123, 0.5, -0.0047};
    kinra::CStepFilter::StepReport r;
    r.step = 42;
    r.time = 345600.5;
    r.sats = 2;
    r.slips = 1;
    r.rms = 0.004;
    r.pdop = 1.8;
    r.xyz[0] = 0.5;
    r.sigma[0] = 0.002;
    r.record = &rec;
    r.residuals = residuals;
    f.PrintResiduals(r);

    const char* expected =
        "L1 Step-000042, 345600.500, Sat:  2, Slip: 1, rms: 0.004, PDOP: 1.8, "
        "Clock:  0.000, Shift:   0.000, dh:   0.000, h,   0.000\n"
        "              , (xyz):      0.500,  0.002;      0.000,  0.000;      0.000,  0.000\n"
        "  007       123\n"
        "  12-  ---  1-3\n"
        "   45    0    9\n"
        "   12        -4\n";
    EXPECT_STREQ(buffer, expected);

    char num[4];
    EXPECT_EQ(kinra::FormatSatNumber(5, num), 4);
    EXPECT_STREQ(num, "005");
}

}  // namespace
