// The kinematic library wrapper over the real library: the baseline
// description's bytes, what reaches the library's settings and carriers,
// the ephemeris filters, and the calls without a library object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "gnsssignals/testing/ObservedSignals.h"
#include "processing/KinematicEpochBodies.h"
#include "processing/KinraWrapper.h"

namespace {

// Builds the input record the tests here share. The memset puts every field at zero, so a test
// sets just what it checks. The mask is taken in degrees and stored in radians, so 15 goes in as
// about 0.2618. The default systems value has the top bit of each of its four bytes set.
std::unique_ptr<tagSOLVEINFO> Record(double maskDeg, uint32_t systems = 0x80808080u) {
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = systems;
    info->elevationCutoffRad = maskDeg * std::numbers::pi / 180.0;
    info->leapSeconds = 18;
    return info;
}

// Reads a value by its byte offset instead of by a member name, so the checks hold the binary
// layout itself. The memcpy keeps the read valid whatever the alignment of the offset or the
// declared type there.
template <class T>
T At(const _KINRABaseline& b, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&b) + offset, sizeof v);
    return v;
}

TEST(KinraBaseline, CopiesTheRecordToItsOffsets) {
    auto info = Record(10.0, 0x80800000u);
    info->zero104 = 7;
    info->processingMode = 9;
    info->grossErrorFactor = 3.5;
    info->tropoOption = 2;
    info->ionoOption = 1;
    info->kinParamD = 5;
    info->kinParamC = 6;
    info->maxEpochs = 999;
    info->minEpochs = 4;
    info->refSatellite = 12;
    info->sampleIntervalMs = 1000;
    info->bdsTimeOffsetS = 14.0;
    info->value80 = 100000;
    info->kinParamG = 8;
    info->kinematicThreshold = 0.25;
    info->kinParamF = 9;
    info->temperatureC = 20.0;
    info->pressureHpa = 1013.25;
    info->humidityPct = 50.0;
    info->longBaselineFlag = 1;
    std::strcpy(info->reportPath, "/p/Report/a.txt");
    _KINRABaseline b;
    // Filled with a non-zero pattern first, so a byte that FillKinraBaseline fails to write reads
    // 0x77 (119) and cannot pass for a zero.
    std::memset(&b, 0x77, sizeof b);
    FillKinraBaseline(*info, b);
    EXPECT_EQ(At<uint32_t>(b, 0), 0x80800000u);
    EXPECT_EQ(At<int32_t>(b, 4), 7);
    EXPECT_EQ(At<int32_t>(b, 8), 9);
    // The processing mode has to arrive twice, at 8 and 12, just as kinParamD does at 72 and 144.
    // The 10 degree mask likewise reads back as an integer at 24 and as a float at 40.
    EXPECT_EQ(At<int32_t>(b, 12), 9);
    EXPECT_EQ(At<int32_t>(b, 24), 10);
    EXPECT_EQ(At<double>(b, 32), 3.5);
    EXPECT_EQ(At<float>(b, 40), 10.0f);
    EXPECT_EQ(At<double>(b, 48), 1.0);
    EXPECT_EQ(At<uint8_t>(b, 56), 2);
    EXPECT_EQ(At<uint8_t>(b, 57), 1);
    EXPECT_EQ(At<int32_t>(b, 72), 5);
    EXPECT_EQ(At<int32_t>(b, 144), 5);
    EXPECT_EQ(At<int32_t>(b, 148), 6);
    EXPECT_EQ(At<int32_t>(b, 152), 999);
    EXPECT_EQ(At<int32_t>(b, 156), 4);
    EXPECT_EQ(At<int32_t>(b, 160), 12);
    EXPECT_EQ(At<int32_t>(b, 164), 1000);
    EXPECT_EQ(At<double>(b, 168), 14.0);
    EXPECT_EQ(At<int32_t>(b, 176), 100000);
    EXPECT_EQ(At<int32_t>(b, 184), 8);
    EXPECT_EQ(At<double>(b, 192), 0.25);
    EXPECT_EQ(At<int32_t>(b, 200), 9);
    EXPECT_EQ(At<double>(b, 216), 20.0);
    EXPECT_EQ(At<double>(b, 224), 1013.25);
    EXPECT_EQ(At<double>(b, 232), 50.0);
    EXPECT_EQ(At<int32_t>(b, 240), 1);
    EXPECT_STREQ(b.reportPath, "/p/Report/a.txt");
    // Every byte the table does not name is zero.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&b);
    // These offsets are samples from the gaps between the fields checked above.
    for (size_t i : {16, 17, 20, 28, 44, 58, 64, 76, 80, 88, 103, 104, 112, 120, 143, 180, 188, 204, 215})
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(KinraBaseline, KeepsWholeDegreeMasksAndCutsOverlongPaths) {
    // Degrees to radians and back can land a hair under the whole number, and plain truncation
    // would then turn 15 into 14.
    for (int deg : {0, 10, 11, 15, 22, 30, 44, 60, 67, 69, 88}) {
        _KINRABaseline b;
        FillKinraBaseline(*Record(deg), b);
        EXPECT_EQ(b.elevationMaskDeg, deg) << "a mask of " << deg << " degrees must not reach the solver lower";
    }
    auto info = Record(15.0);
    // 400 characters are more than the baseline's path keeps. The expected 259 plus the
    // terminating null make 260 bytes, and as b starts uninitialised here, that null has to come
    // from FillKinraBaseline.
    std::memset(info->reportPath, 'a', 400);
    _KINRABaseline b;
    FillKinraBaseline(*info, b);
    EXPECT_EQ(std::strlen(b.reportPath), 259u);
}

TEST(KinraWrapper, CreateHandsTheLibraryTheMaskAndBdsCarriers) {
    CKinraWrapper wrapper;
    ASSERT_TRUE(wrapper.Create(Record(15.0).get()));
    EXPECT_EQ(wrapper.GetSetting(3), 15) << "the elevation mask";
    EXPECT_EQ(wrapper.GetSetting(12), -3597) << "neutral base values";
    // All three satellites are compared with the carriers of 141, so the one set of three has to
    // hold across these indices. The array starts at zero for each, so a slot left unwritten
    // cannot inherit the previous satellite's value.
    for (int sat : {141, 170, 203}) {
        int f[3] = {};
        wrapper.GetBaselineFreq(static_cast<unsigned char>(sat), f);
        EXPECT_EQ(f[0], static_cast<int>(GetFrequencyBand1(141))) << sat;
        EXPECT_EQ(f[1], static_cast<int>(GetFrequencyBand2(141)));
        EXPECT_EQ(f[2], static_cast<int>(GetFrequencyBand3(141)));
    }
    EXPECT_NE(wrapper.QGetStepHandle(), nullptr);
    EXPECT_NE(wrapper.QGetResultHandle(), nullptr);
}

// What the driver gives the library before the first epoch, the BDS
// carriers at creation and then the carrier plan message, leaves every slot
// that the epoch messages carry on the carrier its signals were observed
// on: BDS's third is C7I's and C7D's 1207.14 MHz, not B2a's 1176.45.
TEST(KinraWrapper, TheDriversCarrierPlanPutsEachSlotOnItsObservedCarrier) {
    CKinraWrapper wrapper;
    ASSERT_TRUE(wrapper.Create(Record(10.0).get()));
    std::vector<uint8_t> frame(600, 0);
    int length = 0;
    ASSERT_TRUE(FrameCarrierPlan(frame, length));
    // The plan goes in through the step handle, which is there only after Create. The length
    // passed is the framed one, not the buffer's 600 bytes.
    wrapper.AddOneMsg(wrapper.QGetStepHandle(), frame.data(), length, nullptr, 0);
    for (const sigtest::ObservedSignal& s : sigtest::kObservedSignals) {
        // Signals whose carrier the plan does not settle are passed over; for the rest, the slot
        // picks which of the three frequencies must match.
        if (!sigtest::FixedByPlan(s)) continue;
        int f[3] = {};
        wrapper.GetBaselineFreq(static_cast<unsigned char>(s.satIndex), f);
        EXPECT_EQ(f[s.slot], static_cast<int>(s.hz)) << s.system << s.code;
    }
}

TEST(KinraWrapper, FiltersEphemeridesBySystemAndIssue) {
    // Each row pairs a satellite index with a systems mask and two issue numbers. Satellite 150
    // passes with both issues at 10 and is refused when either is 11, while satellite 5 passes
    // with 50, so that limit is not common to all systems. Satellite 120 is refused even with all
    // four system bits set.
    struct Case {
        int sat;
        uint32_t mask;
        int iodc, iode;
        bool accepted;
    } cases[] = {
        {5, 0x80000000u, 50, 50, true},   {5, 0x00808080u, 0, 0, false},
        {150, 0x00800000u, 10, 10, true}, {150, 0x00800000u, 11, 0, false},
        {150, 0x00800000u, 0, 11, false}, {150, 0x80000000u, 0, 0, false},
        {40, 0x00008000u, 0, 0, true},    {80, 0x00000080u, 0, 0, true},
        {80, 0x80808000u, 0, 0, false},   {120, 0x80808080u, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new wrapper for each row, because the systems mask reaches it through Create.
        CKinraWrapper wrapper;
        ASSERT_TRUE(wrapper.Create(Record(10.0, c.mask).get()));
        tag_ServerEphemeris eph{};
        eph.satIndex = static_cast<uint8_t>(c.sat);
        eph.iodc = static_cast<int16_t>(c.iodc);
        eph.iode = c.iode;
        EXPECT_EQ(wrapper.AcceptsEphemeris(&eph), c.accepted) << c.sat << " " << c.iodc << " " << c.iode;
    }
}

TEST(KinraWrapper, DumpsEightySettingsFiveToALine) {
    CKinraWrapper wrapper;
    ASSERT_TRUE(wrapper.Create(Record(15.0).get()));
    const std::string text = wrapper.DumpConfig();
    ASSERT_EQ(text.rfind("Current Config:\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "]\n\n\n");
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // One heading line, 80 settings at five a line making 16, and two blank lines at the end: 19
    // newlines.
    EXPECT_EQ(lines, 1 + 16 + 2);
    // The index is padded to two places and the value to eight. Setting 3 is the elevation mask,
    // here the 15 degrees given to Create.
    EXPECT_NE(text.find("[ 3,      15] "), std::string::npos);
    EXPECT_NE(text.find("[ 4,"), std::string::npos);
    EXPECT_NE(text.find("[79,"), std::string::npos);
}

// Create is never called here, so the handles must be null and the frequency call must leave the
// caller's array as it was. The message, step and ephemeris calls have no result to check: they
// pass by returning.
TEST(KinraWrapper, WithoutALibraryObjectNothingIsReachedThroughNull) {
    CKinraWrapper wrapper;
    EXPECT_FALSE(wrapper.HasSolver());
    EXPECT_EQ(wrapper.QGetStepHandle(), nullptr);
    EXPECT_EQ(wrapper.QGetResultHandle(), nullptr);
    EXPECT_EQ(wrapper.QGetEpochHandle(), nullptr);
    int f[3] = {1, 2, 3};
    wrapper.GetBaselineFreq(141, f);
    EXPECT_EQ(f[0], 1);
    unsigned char msg[4] = {};
    wrapper.AddOneMsg(nullptr, msg, 4, nullptr, 0);
    wrapper.AddOneStep(nullptr, nullptr, nullptr, 0);
    tag_ServerEphemeris eph{};
    eph.satIndex = 5;
    wrapper.SendEphemeris(&eph);
    __M723DATA glo{};
    glo.satNumber = 40;
    wrapper.SendGloEphemeris(&glo);
}

}  // namespace
