// The kinematic epochs' repairs and message bodies, checked field by field
// and through obsio's own decoder of the framed messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Satellites.h"
#include "obsio/RawMsgEncoder.h"
#include "processing/KinematicEpochBodies.h"

namespace {

tag_StaticEpoch EpochOf(const std::vector<int>& sats) {
    tag_StaticEpoch e{};
    e.satCount = static_cast<int>(sats.size());
    e.gpsWeek = 2300;
    e.secondOfWeek = 345600.25;
    for (size_t i = 0; i < sats.size(); ++i) {
        e.satIndex[i] = static_cast<uint16_t>(sats[i]);
        e.elevationDeg[i] = 30;
        e.azimuthDeg[i] = 120;
        for (int k = 0; k < 3; ++k) {
            e.codeM[k][i] = 2.1e7 + 1000.0 * static_cast<double>(i);
            e.phaseCycles[k][i] = 1.1e8 + static_cast<double>(i) + 0.25 * k;
            e.cn0DbHz[k][i] = static_cast<uint8_t>(40 + k);
            e.modelValue[k][i] = 100.0;
        }
    }
    return e;
}

TEST(PhaseToRaw, ReducesModuloTwoToThe32AndRounds) {
    EXPECT_EQ(PhaseToRaw(-1.0), 4294967295u);
    EXPECT_EQ(PhaseToRaw(4294967296.4), 0u);
    EXPECT_EQ(PhaseToRaw(2.5), 3u);
    EXPECT_EQ(PhaseToRaw(-2.5), 4294967294u);
    EXPECT_EQ(PhaseToRaw(4294967295.6), 0u) << "rounding up to 2^32 wraps to 0";
    EXPECT_EQ(PhaseToRaw(-3.0 * 4294967296.0 - 7.0), 4294967289u);
}

TEST(AlignCodes, MovesFirstBandCodesByASteadyOffsetOnly) {
    struct Case {
        double offset;
        bool moved;
    } cases[] = {{9.9, false}, {150.0, true}, {-150.0, true}, {1000.0, false}, {999.0, true}};
    for (const Case& c : cases) {
        tag_StaticEpoch e = EpochOf({5, 12, 150});
        for (int i = 0; i < 2; ++i) e.codeM[1][i] = e.codeM[0][i] + c.offset;
        const tag_StaticEpoch before = e;
        AlignCodes(e);
        for (int i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(e.codeM[0][i], before.codeM[0][i] + (c.moved ? c.offset : 0.0)) << c.offset;
        EXPECT_EQ(e.codeM[0][2], before.codeM[0][2]) << "BDS has its own (zero) mean";
        EXPECT_EQ(e.codeM[1][0], before.codeM[1][0]);
    }
}

// What the repair did to one epoch: every signal moved by the same
// correction (m) along range rates of 100 m/s, phases by it over their
// wavelength (a band the satellite lacks has none: its phase stays).
void ExpectCorrected(const tag_StaticEpoch& before, const tag_StaticEpoch& after, double correction,
                     const char* what) {
    for (int i = 0; i < before.satCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(after.codeM[k][i], before.codeM[k][i] - correction) << what;
            const double lambda = GetWavelength(k, after.satIndex[i]);
            const double expected = lambda > 0.0 ? before.phaseCycles[k][i] - correction / lambda : before.phaseCycles[k][i];
            EXPECT_DOUBLE_EQ(after.phaseCycles[k][i], expected) << what;
        }
    }
}

// The receiver clock is the clock value of largest magnitude under 0.1 s:
// a receiver that lets its clock drift past a millisecond (the GEONET
// receivers reach 3.5 ms within the hour) has it taken out as one that
// keeps it within a millisecond; below 2 us nothing changes.
TEST(RepairClockJump, TakesTheReceiverClockOut) {
    struct Case {
        const char* what;
        double clocks[4];
        double taken;
    } cases[] = {
        {"within a millisecond", {0.0005, -0.0008, 0.0, 0.0}, -0.0008},
        {"drifted past a millisecond", {0.0035, 0.0, 0.0, 0.0}, 0.0035},
        {"a value beyond 0.1 s is no clock", {0.2, -0.0004, 0.0, 0.0}, -0.0004},
        {"below 2 us", {1.9e-6, -1.5e-6, 0.0, 0.0}, 0.0},
    };
    for (const Case& c : cases) {
        tag_StaticEpoch e = EpochOf({5, 40});
        std::memcpy(e.receiverState, c.clocks, sizeof c.clocks);
        const tag_StaticEpoch before = e;
        RepairClockJump(e);
        if (c.taken == 0.0) {
            EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << c.what;
            continue;
        }
        for (double clock : e.receiverState) EXPECT_EQ(clock, 0.0) << c.what;
        EXPECT_EQ(e.secondOfWeek, before.secondOfWeek) << c.what;
        ExpectCorrected(before, e, c.taken * 299792458.0 - 100.0 * c.taken, c.what);
    }
    EXPECT_NEAR(-0.0008 * 299792458.0, -239833.9664, 1e-6);
}

// A base receiver whose clock runs 0.5 ms behind receives its signals at
// 518759.9995 s and tags them 518759.999 s, each code and phase carrying
// the clock (-150 km); the rover epoch it serves is tagged 518760.002 s.
// Without the clock and moved along the range rates (100 m/s) the base
// epoch holds the ranges at the rover's time, which it takes. A base
// without a clock worth taking out is moved all the same. A base epoch
// seconds older than its rover epoch (a base of coarser rate) loses its
// clock but keeps its own time: the library takes its age into account.
TEST(RepairBaseClock, MovesTheBaseEpochToItsRoverEpochsTimeWithinTheSameEpoch) {
    constexpr double kC = 299792458.0;
    struct Case {
        double clock;
        double received;
        double rover;
        double taken;   // the time the epoch takes
    } cases[] = {
        {-0.0005, 518759.9995, 518760.002, 518760.002},
        {1e-6, 518759.999, 518760.002, 518760.002},
        {-0.0005, 518759.9995, 518763.0, 518759.999},
        {-0.0005, 518759.9995, 518759.999 + 0.026, 518759.999},
    };
    for (const Case& c : cases) {
        const tag_StaticEpoch atReception = EpochOf({5, 40});
        tag_StaticEpoch e = atReception;
        e.secondOfWeek = 518759.999;
        e.receiverState[0] = c.clock;
        const bool taken = std::fabs(c.clock) >= 2e-6;
        for (int i = 0; i < e.satCount; ++i)
            for (int k = 0; k < 3; ++k) {
                e.codeM[k][i] += taken ? c.clock * kC : 0.0;
                const double lambda = GetWavelength(k, e.satIndex[i]);
                if (lambda > 0.0 && taken) e.phaseCycles[k][i] += c.clock * kC / lambda;
            }
        RepairBaseClock(e, c.rover);
        EXPECT_EQ(e.secondOfWeek, c.taken) << c.rover;
        if (taken) {
            for (double clock : e.receiverState) EXPECT_EQ(clock, 0.0) << c.rover;
        }
        const double moved = 100.0 * (c.taken - c.received);
        for (int i = 0; i < e.satCount; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(e.codeM[k][i], atReception.codeM[k][i] + moved, 1e-6) << c.clock << " " << c.rover;
                const double lambda = GetWavelength(k, e.satIndex[i]);
                const double expected = atReception.phaseCycles[k][i] + (lambda > 0.0 ? moved / lambda : 0.0);
                EXPECT_NEAR(e.phaseCycles[k][i], expected, 1e-5) << c.clock << " " << c.rover;
            }
    }
}

// Signals whose file gives no strength go to the library with a strong
// one; a strength the file gives and an absent signal stay as they are.
TEST(FillUnknownStrengths, GivesSignalsWithoutAStrengthAStrongOne) {
    tag_StaticEpoch e = EpochOf({5, 12});
    e.cn0DbHz[0][0] = e.cn0DbHz[1][0] = 0;
    e.cn0DbHz[0][1] = 33;
    e.codeM[2][1] = 0.0;
    e.cn0DbHz[2][1] = 0;
    auto base = std::make_unique<__M918MesTotal>();
    BuildM918(e, *base);
    FillUnknownStrengths(*base);
    auto roverBody = std::make_unique<__M919MesTotal>();
    tag_SinglePosition p{};
    BuildM919(e, p, *roverBody);
    FillUnknownStrengths(*roverBody);
    const __M919MesTotal& rover = *roverBody;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(base->slot[k].cn0[0], kUnknownStrengthDbHz) << k;
        EXPECT_EQ(rover.sat[0].signal[k].cn0, kUnknownStrengthDbHz) << k;
    }
    EXPECT_EQ(base->slot[0].cn0[1], 33);
    EXPECT_EQ(rover.sat[1].signal[0].cn0, 33);
    EXPECT_EQ(base->slot[2].cn0[1], 0) << "an absent signal stays empty";
    EXPECT_EQ(rover.sat[1].signal[2].cn0, 0);
    EXPECT_GT(kUnknownStrengthDbHz, 40) << "above the library's minimum (28) and full weight (40)";
}

TEST(BuildM918, CarriesAtMostFortyKnownSatellites) {
    std::vector<int> sats;
    sats.push_back(400);  // no system: skipped without taking a place
    for (int s = 1; s <= 32; ++s) sats.push_back(s);
    for (int s = 141; s <= 152; ++s) sats.push_back(s);
    tag_StaticEpoch e = EpochOf(sats);
    e.status64 = 0x1234;
    e.approxXyzM[0] = -3978241.958;
    e.codeM[2][1] = 0.0;  // satellite 2 without its third signal
    auto body = std::make_unique<__M918MesTotal>();
    BuildM918(e, *body);
    EXPECT_EQ(body->version, 1);
    EXPECT_EQ(body->week, 2300);
    EXPECT_EQ(body->milliseconds, 345600250u);
    EXPECT_EQ(body->carried4, 0x1234);
    EXPECT_EQ(body->basePositionM[0], -3978241.958);
    EXPECT_EQ(body->count, 40);
    EXPECT_EQ(body->systems, 1 | 16);
    EXPECT_EQ(body->satIndex[0], 1);
    EXPECT_EQ(body->satIndex[39], 148);
    EXPECT_EQ(body->slot[0].flag[0], 1);
    EXPECT_EQ(body->slot[1].cn0[0], 41);
    EXPECT_EQ(body->slot[0].pseudorangeM[0], e.codeM[0][1]);
    EXPECT_EQ(static_cast<uint32_t>(body->slot[0].phaseWord[0]), PhaseToRaw(e.phaseCycles[0][1] * -256.0));
    EXPECT_EQ(body->slot[2].flag[1], 1);
    EXPECT_EQ(body->slot[2].flag[0], 0) << "a missing signal stays empty";
    EXPECT_EQ(body->slot[2].pseudorangeM[0], 0.0);
}

TEST(BuildM919, FillsTheRoverBodyAndMarksUnsetAngles) {
    tag_StaticEpoch e = EpochOf({3, 45, 80, 150, 500});
    e.elevationDeg[0] = 0;
    e.azimuthDeg[0] = static_cast<uint16_t>(-30);
    const double clocks[4] = {1.220703125e-4, -2e-9, 0, 0};
    std::memcpy(e.receiverState, clocks, sizeof clocks);
    tag_SinglePosition p{};
    p.xyzM[0] = 1.0;
    p.xyzM[2] = 3.0;
    auto body = std::make_unique<__M919MesTotal>();
    BuildM919(e, p, *body);
    EXPECT_EQ(body->version, 128);
    EXPECT_EQ(body->seconds, 345600.25);
    EXPECT_EQ(body->maskA, 0xFF);
    EXPECT_EQ(body->maskB, 0x07);
    EXPECT_EQ(body->flagsC, 1);
    EXPECT_EQ(static_cast<int32_t>(body->receiverWords[0]), 1220703) << "0.1 ns, truncated";
    EXPECT_EQ(static_cast<int32_t>(body->receiverWords[1]), -20);
    EXPECT_EQ(body->count, 4) << "index 500 takes no block";
    EXPECT_EQ(e.elevationDeg[0], 45);
    EXPECT_EQ(e.azimuthDeg[0], 330);
    EXPECT_EQ(body->sat[0].elevationDeg, 45);
    EXPECT_EQ(body->sat[0].azimuthDeg, 330);
    EXPECT_EQ(body->sat[3].satIndex, 150);
    EXPECT_EQ(body->sat[1].signal[1].flag, 0x81);
    EXPECT_EQ(body->sat[1].signal[1].cn0, 41);
    EXPECT_EQ(body->sat[1].signal[1].aux, 1);
    EXPECT_EQ(body->sat[1].signal[1].lock, 1);
    const uint8_t presence[4] = {4, 4, 4, 4};
    EXPECT_EQ(std::memcmp(body->presence, presence, 4), 0);
    EXPECT_DOUBLE_EQ(body->timeOffset, 345600.25 - 1.220703125e-4);
    EXPECT_EQ(body->positionM[2], 3.0);
    int32_t at8592 = 0;
    std::memcpy(&at8592, reinterpret_cast<const uint8_t*>(body.get()) + 8592, 4);
    EXPECT_EQ(at8592, 4);

    tag_StaticEpoch late = EpochOf({3});
    late.secondOfWeek = 604800.0006;
    BuildM919(late, p, *body);
    EXPECT_EQ(body->version, 128);
    EXPECT_EQ(body->count, 0) << "a time outside the week keeps only the marker";
    EXPECT_EQ(body->week, 0);
}

TEST(BuildM919, SurvivesTheEncoderAndDecoder) {
    tag_StaticEpoch e = EpochOf({3, 17, 45, 80, 150});
    tag_SinglePosition p{};
    auto body = std::make_unique<__M919MesTotal>();
    BuildM919(e, p, *body);
    std::vector<uint8_t> frame(16384);
    int length = 0;
    ASSERT_TRUE(CRawMsgEncoder::Encode919(*body, frame, length, 919));
    ASSERT_GT(length, 28);
    auto decoded = std::make_unique<__M919MesTotal>();
    std::memset(decoded.get(), 0, sizeof *decoded);
    ASSERT_TRUE(Decode919(std::span<const uint8_t>(frame.data() + 28, static_cast<size_t>(length - 28 - 4)), *decoded));
    ASSERT_EQ(decoded->count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(decoded->sat[i].satIndex, e.satIndex[i]);
        EXPECT_EQ(decoded->sat[i].signal[0].pseudorangeM, e.codeM[0][i]);
        EXPECT_EQ(decoded->sat[i].signal[0].phaseWord, body->sat[i].signal[0].phaseWord);
    }
}

}  // namespace
