/*
 * Pins down how the processing settings are stored, read back from five block versions and copied
 * into the solver's structure. A hand-built default block is checked against the stored bytes and,
 * one byte short, against a failing load. A second, changed set of settings goes through store and
 * load, and then through FillSolveInfo, whose output is read at raw byte offsets, so a reordered
 * block or a shifted member fails here.
 */
#include "processing/BlProcessConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>

#include "Basaltdll.h"
#include "BlockBytes.h"
#include "platform/Archive.h"

namespace {

// The defaults as the project file holds them, newest form.
std::vector<uint8_t> DefaultBlock() {
    // The calls follow the stored order: five head values, then 30 integers and ten reals mixed,
    // 20 + 120 + 80 = 220 bytes. A newly stored setting has to be added at its exact place.
    BlockBytes b;
    b.Int(0).Int(0).Int(0).Int(0).Int(1);  // kinDiffFile, kinResultCheck, kinClockCheck, usePseudorange, partialFixing
    b.Int(0).Int(0).Int(100).Int(3600000).Real(3.0).Int(4);  // kinParamG, E, F, kinMaxEpochs, threshold, D
    b.Int(static_cast<int32_t>(0x80808080u)).Real(14.0).Int(1).Real(2.0).Int(5).Real(1000.0);
    b.Int(0).Real(2.0).Real(0.1).Int(0).Int(0).Int(0).Int(1);  // z, ratio, rms, z, z, kinParamB, o
    b.Int(10).Int(5000).Int(0).Int(0).Int(1).Int(1);  // mask, interval, strategy, ref, iono, tropo
    b.Real(18.0).Real(1013.25).Real(50.0).Real(3.5).Int(9999).Int(5).Int(1);
    for (int32_t v : {35, 15, 32, 35, 35, 32, 35, 35}) b.Int(v);
    return b.bytes;
}

TEST(BlProcessConfig, DefaultsAreStoredByteForByte) {
    CBlProcessConfig config;
    platform::Archive ar;
    config.Serialize(ar, 1);  // storing ignores the version
    EXPECT_EQ(ar.Bytes(), DefaultBlock());
    EXPECT_EQ(ar.Bytes().size(), 5u * 4 + 30u * 4 + 10u * 8);
}

TEST(BlProcessConfig, DefaultWindowIsTodaysLocalMidnight) {
    const CBlProcessConfig config;
    const std::time_t start = static_cast<std::time_t>(config.windowStart);
    std::tm local{};
    ASSERT_TRUE(localtime_r(&start, &local));
    EXPECT_EQ(local.tm_hour, 0);
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(local.tm_sec, 0);
    // 25 hours, not 24, because a local day on which the clocks go back lasts that long.
    EXPECT_LE(std::time(nullptr) - start, 25 * 3600);
    EXPECT_EQ(config.windowEnd, config.windowStart);
}

// Settings moved off their defaults, so that a value lost on load shows. A field left alone, such
// as minEpochs, would hide such a loss.
CBlProcessConfig Changed() {
    CBlProcessConfig c;
    c.kinDiffFile = 1;
    c.kinResultCheck = 1;
    c.kinClockCheck = 1;
    c.usePseudorange = 1;
    c.partialFixing = 0;
    c.kinParamG = 7;
    c.kinMaxEpochs = 1234;
    c.kinematicThreshold = 4.5;
    c.systemMask = 0x80000080u;
    c.warningRatio = 3.0;
    c.maxDistanceKm = 25.5;
    c.ratioThreshold = 3.0;
    c.rmsThreshold = 0.02;
    c.kinParamB = 9;
    c.elevationMaskDeg = 15;
    c.sampleIntervalMs = 1000;
    c.strategy = kStrategyIonosphereFree;
    c.refSatellite = 141;
    c.temperatureC = -5.5;
    c.maxEpochs = 2000;
    c.kinParamA = 0;
    c.signalThreshold[7] = 40;
    // Not stored: these keep what the loading object had.
    c.signalThreshold[8] = 1;
    c.kinParamC = 3;
    c.timeWindowOn = 1;
    return c;
}

TEST(BlProcessConfig, NewestFormReadsBackEveryStoredValue) {
    CBlProcessConfig original = Changed();
    platform::Archive out;
    original.Serialize(out, 5);
    platform::Archive in(out.Bytes());
    CBlProcessConfig back;
    back.Serialize(in, 5);
    // Loading must take in exactly what storing wrote; a setting stored but not read would leave
    // bytes over.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(back.kinDiffFile, 1);
    EXPECT_EQ(back.kinResultCheck, 1);
    EXPECT_EQ(back.kinClockCheck, 1);
    EXPECT_EQ(back.usePseudorange, 1);
    EXPECT_EQ(back.partialFixing, 0);
    EXPECT_EQ(back.kinParamG, 7);
    EXPECT_EQ(back.kinMaxEpochs, 1234);
    EXPECT_EQ(back.kinematicThreshold, 4.5);
    EXPECT_EQ(back.systemMask, 0x80000080u);
    EXPECT_EQ(back.warningRatio, 3.0);
    EXPECT_EQ(back.maxDistanceKm, 25.5);
    EXPECT_EQ(back.ratioThreshold, 3.0);
    EXPECT_EQ(back.rmsThreshold, 0.02);
    EXPECT_EQ(back.kinParamB, 9);
    EXPECT_EQ(back.elevationMaskDeg, 15);
    EXPECT_EQ(back.sampleIntervalMs, 1000);
    EXPECT_EQ(back.strategy, kStrategyIonosphereFree);
    EXPECT_EQ(back.refSatellite, 141);
    EXPECT_EQ(back.temperatureC, -5.5);
    EXPECT_EQ(back.maxEpochs, 2000);
    EXPECT_EQ(back.kinParamA, 0);
    EXPECT_EQ(back.signalThreshold[7], 40);
    // From here on the fresh object's defaults are expected, not the original's 1, 3 and 1, which
    // never enter the block.
    EXPECT_EQ(back.signalThreshold[8], 35);
    EXPECT_EQ(back.kinParamC, 0);
    EXPECT_EQ(back.timeWindowOn, 0);
}

// An older block lacks the first head values; they keep their defaults.
TEST(BlProcessConfig, OlderVersionsReadAShorterHead) {
    struct Case {
        int version;
        int headValues;
    };
    // Version 1 has no head and version 2 has two values, usePseudorange and partialFixing; each
    // later version puts one more in front of them.
    for (const Case c : {Case{1, 0}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5}}) {
        CBlProcessConfig changed = Changed();
        platform::Archive out;
        changed.Serialize(out, 5);
        // Storing gives the newest form, so an older block is made by cutting its front: version 3
        // keeps three values, and 4 * (5 - 3) = 8 bytes go.
        std::vector<uint8_t> block(out.Bytes().begin() + 4 * (5 - c.headValues), out.Bytes().end());
        platform::Archive in(block);
        CBlProcessConfig back;
        back.Serialize(in, c.version);
        EXPECT_EQ(in.BytesLeft(), 0u) << "version " << c.version;
        EXPECT_EQ(back.kinDiffFile, c.version >= 5 ? 1 : 0);
        EXPECT_EQ(back.kinResultCheck, c.version >= 4 ? 1 : 0);
        EXPECT_EQ(back.kinClockCheck, c.version >= 3 ? 1 : 0);
        EXPECT_EQ(back.usePseudorange, c.version >= 2 ? 1 : 0);
        EXPECT_EQ(back.partialFixing, c.version >= 2 ? 0 : 1);
        // This value is stored well after the head, so a head read at the wrong length would shift
        // it.
        EXPECT_EQ(back.elevationMaskDeg, 15);
    }
}

TEST(BlProcessConfig, TruncatedBlockThrowsInsteadOfReadingPastTheEnd) {
    std::vector<uint8_t> block = DefaultBlock();
    block.resize(block.size() - 1);
    platform::Archive in(block);
    CBlProcessConfig back;
    EXPECT_THROW(back.Serialize(in, 5), platform::ArchiveError);
}

struct FillCase {
    int32_t maxEpochs, minEpochs, sampleMs, kinParamD;
    bool kinematic;
    int32_t wantMax, wantMin, wantSampleMs, wantD;
};

TEST(BlProcessConfig, FillSolveInfoLimitsAndDefaults) {
    // In a static run maxEpochs 10000 falls back to 9999, minEpochs 1000 to 5 and a zero interval
    // to 60000 ms; a kinematic run makes that interval 10 ms. The kinematic epoch limit is
    // kinMaxEpochs, here its default 3600000, whatever maxEpochs says. A minEpochs of 0 is kept,
    // while -1 becomes 5. In a kinematic run kinParamD 2 becomes 5 and 3 or 4 pass through; a
    // static run writes 0.
    for (const FillCase& c : {
             FillCase{10000, 1000, 0, 4, false, 9999, 5, 60000, 0},
             FillCase{-1, -1, 0, 4, true, 3600000, 5, 10, 4},
             FillCase{9999, 999, 1000, 2, true, 3600000, 999, 1000, 5},
             FillCase{0, 0, 1000, 3, true, 3600000, 0, 1000, 3},
             FillCase{500, 10, 15000, 2, false, 500, 10, 15000, 0},
         }) {
        CBlProcessConfig config;
        config.maxEpochs = c.maxEpochs;
        config.minEpochs = c.minEpochs;
        config.sampleIntervalMs = c.sampleMs;
        config.kinParamD = c.kinParamD;
        auto info = std::make_unique<tagSOLVEINFO>();
        config.FillSolveInfo(*info, c.kinematic);
        EXPECT_EQ(info->maxEpochs, c.wantMax) << c.maxEpochs;
        EXPECT_EQ(info->minEpochs, c.wantMin) << c.minEpochs;
        EXPECT_EQ(info->sampleIntervalMs, c.wantSampleMs) << c.sampleMs;
        EXPECT_EQ(info->kinParamD, c.wantD) << c.kinParamD;
    }
}

// Every byte the fill writes, at its documented offset; everything else stays zero.
TEST(BlProcessConfig, FillSolveInfoWritesTheDocumentedOffsets) {
    CBlProcessConfig config = Changed();
    // Changed leaves these two alone, and kinParamE's default 0 could not be told from an offset
    // never written.
    config.kinParamE = 11;
    config.kinParamF = 12;
    auto staticInfo = std::make_unique<tagSOLVEINFO>();
    config.FillSolveInfo(*staticInfo, false);
    auto kinInfo = std::make_unique<tagSOLVEINFO>();
    config.FillSolveInfo(*kinInfo, true);
    const auto* s = reinterpret_cast<const uint8_t*>(staticInfo.get());
    const auto* k = reinterpret_cast<const uint8_t*>(kinInfo.get());
    // Copying with memcpy avoids the aliasing trouble of a cast pointer; offsets count bytes, not
    // elements.
    auto i32 = [](const uint8_t* p, size_t at) {
        int32_t v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    auto f64 = [](const uint8_t* p, size_t at) {
        double v;
        std::memcpy(&v, p + at, 8);
        return v;
    };
    for (const uint8_t* p : {s, k}) {
        EXPECT_EQ(static_cast<uint32_t>(i32(p, 12)), 0x80000080u);
        EXPECT_EQ(i32(p, 36), 5);
        EXPECT_EQ(i32(p, 40), 141);
        EXPECT_EQ(i32(p, 44), 1000);
        EXPECT_EQ(f64(p, 64), 14.0);
        EXPECT_EQ(i32(p, 80), 100000);
        // The mask angle is handed over in radians: 15 degrees is about 0.2618.
        EXPECT_EQ(f64(p, 88), 15 * std::numbers::pi / 180.0);
        EXPECT_EQ(i32(p, 108), 1);
        EXPECT_EQ(i32(p, 112), 0);
        EXPECT_EQ(i32(p, 140), 1);
        EXPECT_EQ(i32(p, 144), 1);
        EXPECT_EQ(i32(p, 148), kStrategyIonosphereFree);
        EXPECT_EQ(f64(p, 200), -5.5);
        EXPECT_EQ(f64(p, 208), 1013.25);
        EXPECT_EQ(f64(p, 216), 50.0);
        EXPECT_EQ(f64(p, 224), 3.5);
        EXPECT_EQ(i32(p, 232), 0);
        EXPECT_EQ(i32(p, 236), 0);
        EXPECT_EQ(f64(p, 240), 0.03);
    }
    // Offset 32 holds the epoch limit, taken from maxEpochs (2000) in a static run and from
    // kinMaxEpochs (1234) in a kinematic one.
    EXPECT_EQ(i32(s, 32), 2000);
    EXPECT_EQ(i32(s, 152), 35);
    EXPECT_EQ(i32(s, 152 + 4 * 7), 40);
    EXPECT_EQ(i32(s, 152 + 4 * 8), 1);
    // kinParamE is 11 in the settings, yet a static run leaves its offset at zero.
    EXPECT_EQ(i32(s, 28), 0);
    EXPECT_EQ(f64(s, 120), 0.0);
    EXPECT_EQ(i32(k, 32), 1234);
    EXPECT_EQ(i32(k, 20), 4);
    EXPECT_EQ(i32(k, 24), 3);
    EXPECT_EQ(i32(k, 28), 11);
    EXPECT_EQ(i32(k, 100), 7);
    EXPECT_EQ(f64(k, 120), 4.5);
    EXPECT_EQ(i32(k, 128), 12);
    EXPECT_EQ(i32(k, 152), 0);  // thresholds are static only
    // Nothing beyond the settings' own offsets.
    for (const uint8_t* p : {s, k})
        for (size_t at = 248; at < sizeof(tagSOLVEINFO); ++at) ASSERT_EQ(p[at], 0) << at;
}

TEST(BlProcessConfig, SystemUseBySystemCode) {
    CBlProcessConfig config;
    // GetSystemUse answers 1 for a code whose system is in the mask and 2 for one that is not,
    // never 0.
    config.systemMask = kSystemBitBds | kSystemBitGalileo | 0x1u;
    const int expected[] = {2, 2, 1, 2, 1, 2, 2, 1, 2};  // codes 0..8
    for (int code = 0; code <= 8; ++code) EXPECT_EQ(config.GetSystemUse(code), expected[code]) << code;
    config.systemMask = kSystemBitGps | kSystemBitGlonass;
    EXPECT_EQ(config.GetSystemUse(1), 1);
    EXPECT_EQ(config.GetSystemUse(3), 1);
    // Code 7 gave 1 under the first mask, so the answer must follow the current mask.
    EXPECT_EQ(config.GetSystemUse(7), 2);
}

}  // namespace
