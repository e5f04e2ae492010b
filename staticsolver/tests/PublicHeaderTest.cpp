// The public header must compile on its own: it is included first, before
// anything else. The tests then check the record layouts the main program
// and stored files rely on.
#include "Basaltdll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

struct SizeCase { const char* record; size_t size, expected; };

TEST(RecordLayout, SizesOfEveryRecordThatCrossesTheInterface)
{
    const SizeCase cases[] = {
        {"tag_StaticEpoch", sizeof(tag_StaticEpoch), 16688},
        {"tag_ServerEphemeris", sizeof(tag_ServerEphemeris), 264},
        {"tag_TeshGloEphemeris", sizeof(tag_TeshGloEphemeris), 160},
        {"tagEpochOrbit", sizeof(tagEpochOrbit), 6409 * 8},
        {"tag_SolveStation", sizeof(tag_SolveStation), 20272},
        {"tagSOLVEINFO", sizeof(tagSOLVEINFO), 41632},
        {"tag_ServerResult", sizeof(tag_ServerResult), 144},
        {"tag_ServerResidual", sizeof(tag_ServerResidual), 556},
        {"tag_ServerPosition", sizeof(tag_ServerPosition), 48},
        {"tag_SinglePosition", sizeof(tag_SinglePosition), 1792},
        {"tag_BaselineReport", sizeof(tag_BaselineReport), 68840},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(c.size, c.expected) << c.record;
}

TEST(RecordLayout, RecordsArePlainBytes)
{
    // Records are copied as raw bytes across the interface and into files.
    EXPECT_TRUE(std::is_trivially_copyable_v<tag_StaticEpoch>);
    EXPECT_TRUE(std::is_trivially_copyable_v<tagSOLVEINFO>);
    EXPECT_TRUE(std::is_trivially_copyable_v<tag_BaselineReport>);
    EXPECT_TRUE(std::is_standard_layout_v<tag_BaselineReport>);
    EXPECT_TRUE(std::is_standard_layout_v<tagSOLVEINFO>);
}

// Each case writes a marker into a zeroed byte image at the documented
// offset and reads it back through the named field, so a field that moved
// reads zero.
template <class Record, class Field>
void ExpectFieldAt(size_t offset, Field Record::*member, Field marker, const char* what)
{
    unsigned char bytes[sizeof(Record)] = {};
    std::memcpy(bytes + offset, &marker, sizeof marker);
    Record r;
    std::memcpy(&r, bytes, sizeof r);
    EXPECT_EQ(r.*member, marker) << what << " at " << offset;
}

TEST(RecordLayout, SolveRecordFieldsAtTheirOffsets)
{
    ExpectFieldAt<tagSOLVEINFO, uint32_t>(12, &tagSOLVEINFO::systemMask, 0x80808080u, "system mask");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(32, &tagSOLVEINFO::maxEpochs, 9999, "max epochs");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(56, &tagSOLVEINFO::leapSeconds, 18, "leap seconds");
    ExpectFieldAt<tagSOLVEINFO, double>(64, &tagSOLVEINFO::bdsTimeOffsetS, 14.0, "BDS offset");
    ExpectFieldAt<tagSOLVEINFO, double>(88, &tagSOLVEINFO::elevationCutoffRad, 0.2617, "cut-off");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(148, &tagSOLVEINFO::processingMode, 6, "mode");
    ExpectFieldAt<tagSOLVEINFO, double>(240, &tagSOLVEINFO::roverConstraintDivisor, 0.03, "divisor");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(41600, &tagSOLVEINFO::cancelWord, 1, "cancel word");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(41612, &tagSOLVEINFO::statusWord, 30300, "status word");
    ExpectFieldAt<tagSOLVEINFO, int32_t>(41624, &tagSOLVEINFO::intervalMs, 1000, "interval");
    ExpectFieldAt<tagSOLVEINFO, uint32_t>(4, &tagSOLVEINFO::hNotifyWindow, 0xDEADBEEFu, "window handle");
    ExpectFieldAt<tagSOLVEINFO, uint32_t>(41604, &tagSOLVEINFO::hLine, 0xCAFEF00Du, "line handle");

    // Station blocks: the rover's code bias and antenna height by absolute offset.
    unsigned char bytes[sizeof(tagSOLVEINFO)] = {};
    const int32_t bias = 1234;
    const double height = 1.565;
    std::memcpy(bytes + 20520 + 40, &bias, sizeof bias);
    std::memcpy(bytes + 248 + 4200, &height, sizeof height);
    std::memcpy(bytes + 20520 + 2636, "ROVR", 5);
    tagSOLVEINFO info;
    std::memcpy(&info, bytes, sizeof info);
    EXPECT_EQ(info.rover.codeBias, bias);
    EXPECT_EQ(info.base.antennaHeightM, height);
    EXPECT_STREQ(info.rover.markerName, "ROVR");
}

TEST(RecordLayout, EpochFieldsAtTheirOffsets)
{
    ExpectFieldAt<tag_StaticEpoch, int32_t>(80, &tag_StaticEpoch::satCount, 12, "satellite count");
    ExpectFieldAt<tag_StaticEpoch, double>(88, &tag_StaticEpoch::secondOfWeek, 345600.5, "second of week");
    ExpectFieldAt<tag_StaticEpoch, double>(96, &tag_StaticEpoch::clockOffsetS, 1.5e-4, "clock");

    // Signal slot k of satellite position i sits at base + stride k + size i.
    unsigned char bytes[sizeof(tag_StaticEpoch)] = {};
    const double code = 21234567.891, phase = 111222333.25;
    const uint16_t sat = 801, az = 359;
    const int32_t lock = 77;
    std::memcpy(bytes + 848 + 480 * 2 + 8 * 59, &code, 8);
    std::memcpy(bytes + 5168 + 480 * 8 + 8 * 3, &phase, 8);
    std::memcpy(bytes + 728 + 2 * 59, &sat, 2);
    std::memcpy(bytes + 14348 + 240 * 1 + 4 * 7, &lock, 4);
    std::memcpy(bytes + 16508 + 2 * 10, &az, 2);
    bytes[13808 + 60 * 2 + 5] = 45;
    bytes[16628 + 59] = 88;
    tag_StaticEpoch e;
    std::memcpy(&e, bytes, sizeof e);
    EXPECT_EQ(e.codeM[2][59], code);
    EXPECT_EQ(e.phaseCycles[8][3], phase);
    EXPECT_EQ(e.satIndex[59], sat);
    EXPECT_EQ(e.lockCount[1][7], lock);
    EXPECT_EQ(e.azimuthDeg[10], az);
    EXPECT_EQ(e.cn0DbHz[2][5], 45);
    EXPECT_EQ(e.elevationDeg[59], 88);
}

TEST(RecordLayout, EphemerisFieldsAtTheirOffsets)
{
    ExpectFieldAt<tag_ServerEphemeris, uint8_t>(4, &tag_ServerEphemeris::satIndex, 145, "satellite");
    ExpectFieldAt<tag_ServerEphemeris, int32_t>(16, &tag_ServerEphemeris::iode, 77, "IODE");
    ExpectFieldAt<tag_ServerEphemeris, double>(88, &tag_ServerEphemeris::sqrtA, 5153.6, "sqrt A");
    ExpectFieldAt<tag_ServerEphemeris, double>(192, &tag_ServerEphemeris::tgd2, -2.3e-9, "TGD2");
    ExpectFieldAt<tag_TeshGloEphemeris, uint16_t>(20, &tag_TeshGloEphemeris::channelPlus7, 13, "channel");
    ExpectFieldAt<tag_TeshGloEphemeris, int32_t>(44, &tag_TeshGloEphemeris::tbS, 45900, "tb");
    ExpectFieldAt<tag_TeshGloEphemeris, double>(72, &tag_TeshGloEphemeris::tauN, 1.2e-5, "tau");

    unsigned char bytes[sizeof(tag_TeshGloEphemeris)] = {};
    const double z = 19100.25, az = -2.8e-9;
    std::memcpy(bytes + 104, &z, 8);
    std::memcpy(bytes + 152, &az, 8);
    tag_TeshGloEphemeris g;
    std::memcpy(&g, bytes, sizeof g);
    EXPECT_EQ(g.posKm[2], z);
    EXPECT_EQ(g.accKmS2[2], az);

    unsigned char orbit[sizeof(tagEpochOrbit)] = {};
    const double clock = 123.456;
    std::memcpy(orbit + 8 + 8 * (3 * 801 + 800), &clock, 8);
    tagEpochOrbit o;
    std::memcpy(&o, orbit, sizeof o);
    EXPECT_EQ(o.clockUs[800], clock);
}

TEST(RecordLayout, ResultRecordFieldsAtTheirOffsets)
{
    ExpectFieldAt<tag_ServerResult, int32_t>(4, &tag_ServerResult::solutionType, 5, "type");
    ExpectFieldAt<tag_ServerResult, double>(48, &tag_ServerResult::rmsM, 0.0042, "rms");
    ExpectFieldAt<tag_ServerResult, double>(120, &tag_ServerResult::covXZ, 1e-7, "cov XZ");
    ExpectFieldAt<tag_ServerResidual, uint8_t>(9, &tag_ServerResidual::satCount, 60, "count");
    ExpectFieldAt<tag_ServerResidual, uint8_t>(71, &tag_ServerResidual::secondPresent, 1, "second series");
    ExpectFieldAt<tag_ServerPosition, double>(40, &tag_ServerPosition::rmsM, 0.01, "rms");
    ExpectFieldAt<tag_SinglePosition, int16_t>(30, &tag_SinglePosition::gpsWeek, 2200, "week");
    ExpectFieldAt<tag_SinglePosition, double>(96, &tag_SinglePosition::qZZ, 2.5, "qZZ");

    unsigned char bytes[sizeof(tag_ServerResidual)] = {};
    const int16_t absent = -32768, mm = -1234;
    std::memcpy(bytes + 314 + 2 * 59, &absent, 2);
    std::memcpy(bytes + 194 + 2 * 3, &mm, 2);
    bytes[10 + 59] = 203;
    tag_ServerResidual r;
    std::memcpy(&r, bytes, sizeof r);
    EXPECT_EQ(r.thirdMm[59], absent);
    EXPECT_EQ(r.secondMm[3], mm);
    EXPECT_EQ(r.sats[59], 203);

    unsigned char sp[sizeof(tag_SinglePosition)] = {};
    sp[188 + 203] = 1;
    sp[989 + 343] = 1;
    tag_SinglePosition s;
    std::memcpy(&s, sp, sizeof s);
    EXPECT_EQ(s.aboveCutoff[203], 1);
    EXPECT_EQ(s.observed[343], 1);
}

TEST(RecordLayout, ReportTablesAtTheirOffsets)
{
    // The last row of each table, so that a wrong column capacity shows.
    struct Probe { size_t offset; size_t width; const void* (*field)(const tag_BaselineReport&); };
    const Probe probes[] = {
        {4, 4, [](const tag_BaselineReport& r) -> const void* { return &r.statusCode; }},
        {48, 8, [](const tag_BaselineReport& r) -> const void* { return &r.interval; }},
        {120 + 31, 1, [](const tag_BaselineReport& r) -> const void* { return &r.baseText[2][31]; }},
        {304, 8, [](const tag_BaselineReport& r) -> const void* { return &r.roverMarkBlh[2]; }},
        {4940 + 4 * 59, 4, [](const tag_BaselineReport& r) -> const void* { return &r.arcLastTime[59]; }},
        {5204 + 23, 1, [](const tag_BaselineReport& r) -> const void* { return &r.gloChannels[23]; }},
        {5248 + 12, 4, [](const tag_BaselineReport& r) -> const void* { return &r.intakeCounters[3]; }},
        {7068 + 599, 1, [](const tag_BaselineReport& r) -> const void* { return &r.slipPasses[599]; }},
        {17268 + 4 * 599, 4, [](const tag_BaselineReport& r) -> const void* { return &r.slipMarked[599]; }},
        {19672 + 8 * 599, 8, [](const tag_BaselineReport& r) -> const void* { return &r.slipRmsCycles[599]; }},
        {35880 + 8 * 599, 8, [](const tag_BaselineReport& r) -> const void* { return &r.ionoRateMS[599]; }},
        {40764 + 16, 4, [](const tag_BaselineReport& r) -> const void* { return &r.summaryRejected[4]; }},
        {41744 + 32, 8, [](const tag_BaselineReport& r) -> const void* { return &r.summaryQZZ[4]; }},
        {48400 + 8 * 299, 8, [](const tag_BaselineReport& r) -> const void* { return &r.amb5Sigma[299]; }},
        {50804, 1, [](const tag_BaselineReport& r) -> const void* { return &r.ambLastKind; }},
        {64024 + 8 * 599, 8, [](const tag_BaselineReport& r) -> const void* { return &r.ambSigma[599]; }},
        {68836, 4, [](const tag_BaselineReport& r) -> const void* { return &r.seriesRejected; }},
    };
    static tag_BaselineReport report;
    const auto* base = reinterpret_cast<const unsigned char*>(&report);
    for (const Probe& p : probes) {
        const auto* at = static_cast<const unsigned char*>(p.field(report));
        EXPECT_EQ(size_t(at - base), p.offset);
        EXPECT_LE(p.offset + p.width, sizeof report);
    }
}

}  // namespace
