// The approximate-position engine: its matrix, time and orbit helpers, the
// epoch and ephemeris intakes, the robust mean, and the whole engine on a
// receiver log against the position an independent converter found.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "ObsmillTestSupport.h"
#include "api/ConvertSettings.h"
#include "api/GlobalParam.h"
#include "api/RawConverter.h"
#include "api/RawFrame.h"
#include "platform/testing/TestData.h"
#include "nav/RtcmEphemerisDecoder.h"
#include "spp/SppEngine.h"
#include "spp/SppMatrix.h"
#include "spp/SppOrbit.h"
#include "spp/SppSolver.h"

using namespace obsmill;
using namespace obsmill::SPP;
using namespace obsmill_test;

namespace {

// APPROX POSITION XYZ of convbin's RINEX of the OEMV log.
constexpr double kOemvReference[3] = {-3869295.9780, 3436570.1134, 3717374.1253};

// Straight-line distance in metres between two earth-centred positions, so horizontal and height
// errors count alike in the limits below.
double Distance(const double a[3], const double b[3]) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The matrix is regular (its determinant is 23) although two of its steps would meet a zero pivot
// without swaps, so elimination without pivoting would divide by zero.
TEST(SppMatrix, InverseWithPivotingGivesIdentity) {
    // A zero on the diagonal forces row and column swaps.
    const double values[9] = {0.0, 2.0, 1.0, 3.0, 0.0, 4.0, 1.0, 5.0, 0.0};
    CMatrixf8 a;
    ASSERT_TRUE(a.SetData(values, 3, 3));
    const CMatrixf8 inv = a.Inverse();
    ASSERT_EQ(inv.Rows(), 3);
    const CMatrixf8 p = a * inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p(r, c), r == c ? 1.0 : 0.0, 1e-14);
    // The product is checked from both sides because swaps undone in the wrong order, or rows
    // taken for columns, could leave a result that has to be caught whichever way callers
    // multiply.
    const CMatrixf8 q = inv * a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(q(r, c), r == c ? 1.0 : 0.0, 1e-14);
}

// Bad input is reported through an empty matrix, not an exception. The singular case has
// determinant 1 * 4 - 2 * 2 = 0; the next two are a non-square matrix and one made with a negative
// row count.
TEST(SppMatrix, RefusedShapesAndSingularMatrices) {
    const double singular[4] = {1.0, 2.0, 2.0, 4.0};
    CMatrixf8 s;
    ASSERT_TRUE(s.SetData(singular, 2, 2));
    EXPECT_TRUE(s.Inverse().Empty());
    EXPECT_TRUE(CMatrixf8(2, 3).Inverse().Empty());
    EXPECT_TRUE(CMatrixf8(-1, 3).Empty());

    CMatrixf8 m;
    EXPECT_FALSE(m.SetData(singular, -2, 2));
    // Null data with valid sizes is accepted yet leaves the matrix empty, so a true result from
    // SetData does not by itself mean there are elements to read.
    EXPECT_TRUE(m.SetData(nullptr, 2, 2));
    EXPECT_TRUE(m.Empty());

    // A product of matrices that do not fit still has the outer shape, rows of the left by columns
    // of the right, here 2 x 4. Its shape therefore does not tell a caller that the sizes were
    // wrong.
    const CMatrixf8 p = CMatrixf8(2, 3) * CMatrixf8(2, 4);   // inner sizes differ
    EXPECT_EQ(p.Rows(), 2);
    EXPECT_EQ(p.Columns(), 4);
    const double rect[6] = {1, 2, 3, 4, 5, 6};
    // The data is taken row by row: 4 is the first element of the second row, so it lands at (0,
    // 1) after transposing, and 6, the last of that row, at (2, 1).
    ASSERT_TRUE(m.SetData(rect, 2, 3));
    const CMatrixf8 t = m.Transpose();
    ASSERT_EQ(t.Rows(), 3);
    EXPECT_EQ(t(2, 1), 6.0);
    EXPECT_EQ(t(0, 1), 4.0);
}

// Adding seconds must carry into the week number in both directions: 100 - 200 = -100 becomes
// 604700 in the week before, 604790 + 20 = 604810 becomes 10 in the next, and 1209600 s moves
// exactly two weeks. Subtracting the same amount must lead back to the start.
TEST(SppTime, SecondOfWeekStaysInsideTheWeek) {
    struct { uint32_t week; double sow, add; uint32_t week2; double sow2; } cases[] = {
        {1562, 100.0, -200.0, 1561, 604700.0},
        {1562, 604790.0, 20.0, 1563, 10.0},
        {1562, 5.0, 1209600.0, 1564, 5.0},
        {1562, 300.0, 0.0, 1562, 300.0}};
    for (const auto& c : cases) {
        const SppTime r = SppTimeAdd(SppTime{c.week, c.sow, 0}, c.add);
        EXPECT_EQ(r.week, c.week2);
        EXPECT_NEAR(r.secondOfWeek, c.sow2, 1e-9);
        const SppTime back = SppTimeSub(r, c.add);
        EXPECT_EQ(back.week, c.week);
        EXPECT_NEAR(back.secondOfWeek, c.sow, 1e-9);
    }
}

// A broadcast week counts modulo 1024, and the full week is the one nearest the reference. For
// week 1023 near 2049 the candidates are 1023, 2047 and 3071, so 2047 wins; week 1 near 2040 goes
// forward to 2049, not back to 1025.
TEST(SppEphemerisIntake, TenBitWeekResolvedNearTheDataWeek) {
    struct { uint32_t week10, reference, expected; } cases[] = {
        {0, 2048, 2048}, {1, 2050, 2049}, {1023, 2049, 2047}, {1, 2040, 2049}, {538, 1562, 1562}};
    for (const auto& c : cases) EXPECT_EQ(ResolveGpsWeek(c.week10, c.reference), c.expected) << c.week10;

    CSppEngine engine;
    // The body carries week 0, so the stored 2048 can only come from the reference week 2050
    // passed with it.
    const auto body = Msg41(7, 0, 7200, 7200);
    EXPECT_EQ(engine.AddRawEphemeris(body.data(), body.size(), 2050), 1);
    ASSERT_EQ(engine.Ephemerides().size(), 1u);
    EXPECT_EQ(engine.Ephemerides()[0].prn, 7);
    EXPECT_EQ(engine.Ephemerides()[0].week, 2048.0);
    EXPECT_EQ(engine.Ephemerides()[0].toe, 7200.0);
    EXPECT_EQ(engine.AddRawEphemeris(body.data(), body.size() - 1, 2050), -1);   // short body
    // The loop starts at 1 because one record is already stored. Identical ephemerides are not
    // merged: each takes a place until the 30 are used up, after which the intake answers -1 and
    // leaves the store as it is.
    for (int i = 1; i < 30; ++i) EXPECT_EQ(engine.AddRawEphemeris(body.data(), body.size(), 2050), 1);
    EXPECT_EQ(engine.AddRawEphemeris(body.data(), body.size(), 2050), -1);        // store full
    EXPECT_EQ(engine.Ephemerides().size(), 30u);
}

// For PRN 5 the toe values are 7200 and 14400, with the midpoint at 10800. At 10900 the distances
// are 3700 and 3500 s, so the second wins; at 10700 it is the reverse; at 10800 both are 3600 and
// the lower index is kept. PRN 6 is accepted although its toe is three hours away.
TEST(SppEphemerisSelection, NearestToeWinsFirstOnTie) {
    SppEphemeris e[3];
    e[0].prn = 5, e[0].week = 1562, e[0].toe = 7200;
    e[1].prn = 5, e[1].week = 1562, e[1].toe = 14400;
    e[2].prn = 6, e[2].week = 1562, e[2].toe = 10800;
    struct { int prn; double sow; bool found; int chosen; } cases[] = {
        {5, 10900, true, 1}, {5, 10700, true, 0}, {5, 10800, true, 0}, {6, 0, true, 2}, {9, 10800, false, -1}};
    for (const auto& c : cases) {
        // Starts at a value that is no valid result, so the case of the unknown PRN shows that the
        // function itself writes -1 when it finds nothing.
        int chosen = 99;
        EXPECT_EQ(SelectEphemeris(e, 3, c.prn, chosen, 1562, c.sow), c.found);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// Builds a range body and marks its records as parity known, except the one at index
// `withoutParity`; the default -1 matches no index. The body is a 4-byte count followed by 24-byte
// records that begin with the status word, lowest byte first, so bit 11 is 0x08 in a record's
// second byte.
std::vector<uint8_t> ParityKnown(std::vector<RecordSpec> records, int withoutParity = -1) {
    auto body = RangeBody(records);
    for (size_t i = 0; i < records.size(); ++i)
        if (int(i) != withoutParity) body[4 + i * 24 + 1] |= 0x08;   // status bit 11
    return body;
}

// Five usable observations are the least that make an epoch. Each refused variant starts from the
// same five good records and spoils just one, so a refusal points at that one condition.
TEST(SppEpochIntake, KeepsEpochsWithFiveUsableL1Observations) {
    std::vector<RecordSpec> five;
    // The PRNs are out of order on purpose: the stored epoch must have them ascending, which is
    // checked against `sorted` below.
    for (int prn : {12, 3, 30, 7, 21}) {
        RecordSpec r;
        r.prn = prn;
        r.pseudorangeM = 20000000.0 + prn * 1000.0;
        r.adrCycles = -(r.pseudorangeM / 0.19029367279836) + 1000.0;   // the receiver counts it negative
        five.push_back(r);
    }
    struct Case { const char* what; std::vector<uint8_t> body; bool stored; };
    std::vector<Case> cases;
    cases.push_back({"five good", ParityKnown(five), true});
    cases.push_back({"one without parity", ParityKnown(five, 2), false});
    {
        auto noPhaseLock = ParityKnown(five);
        // The cast is needed because ~ promotes its operand to int; the mask clears only bit 10
        // and leaves the parity bit set by ParityKnown.
        noPhaseLock[4 + 3 * 24 + 1] &= uint8_t(~0x04);   // status bit 10
        cases.push_back({"one without phase lock", noPhaseLock, false});
    }
    // The first number picks which field of the last record is changed, the second is the value
    // written there. PRN 21 stays as it is, so the record has to be refused for its system or
    // signal and not for its satellite number.
    for (auto [field, value] : {std::pair{0, 4}, std::pair{1, 2}}) {
        auto recs = five;
        if (field == 0) recs[4].system = value;   // BDS record with a GPS-range PRN
        else recs[4].signalType = value;         // L2 P(Y)
        cases.push_back({field == 0 ? "one BDS" : "one on L2", ParityKnown(recs), false});
    }
    {
        auto shortBody = ParityKnown(five);
        shortBody.resize(shortBody.size() - 1);   // the count claims more than the body holds
        cases.push_back({"records past the body", shortBody, false});
    }
    for (const Case& c : cases) {
        CSppEngine engine;
        engine.AddRangeEpoch(c.body.data(), c.body.size(), 1562, 83220000);
        ASSERT_EQ(engine.Epochs().size(), c.stored ? 1u : 0u) << c.what;
        if (!c.stored) continue;
        // The milliseconds of the header become seconds of week, 83220000 ms giving 83220.0 s.
        // After sorting, index 0 is PRN 3, whose pseudorange was set to 20000000 + 3 * 1000 =
        // 20003000 m.
        const SppEpoch& e = engine.Epochs()[0];
        EXPECT_EQ(e.time.week, 1562u);
        EXPECT_DOUBLE_EQ(e.time.secondOfWeek, 83220.0);
        const int sorted[5] = {3, 7, 12, 21, 30};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(e.obs[size_t(i)].prn, sorted[i]);
        EXPECT_NEAR(e.obs[0].pseudorangeM, 20003000.0, 0.01);
        // The test sets neither Doppler nor signal strength, so these two values are the ones
        // RangeBody writes for an otherwise untouched RecordSpec.
        EXPECT_NEAR(e.obs[0].dopplerHz, -1234.5, 0.01);
        EXPECT_EQ(e.obs[0].cn0DbHz, 45.0);
        // The 32-bit accumulated range is unwrapped next to the pseudorange in cycles.
        EXPECT_NEAR(e.obs[0].phaseCycles, 20003000.0 / 0.19029367279836 - 1000.0, 0.01);
    }
}

// Outliers must be left out altogether, not just averaged down: one fix 150 m off among ten would
// still move a plain mean by 15 m on each axis, and the pair -150 and +400 by 25 m, against the
// 1e-6 m allowed here.
TEST(SppRobustMean, OutliersAndMissingSolutionsDoNotPullThePosition) {
    const Xyz p{{-3869295.0, 3436570.0, 3717374.0}};
    // The offset goes on all three axes, so a shift of 150 is about 260 m in space.
    auto shifted = [&](double d) { return Xyz{{p.v[0] + d, p.v[1] + d, p.v[2] + d}}; };
    struct Case { const char* what; std::vector<Xyz> solved; bool found; };
    std::vector<Case> cases;
    cases.push_back({"ten equal", std::vector<Xyz>(10, p), true});
    {
        std::vector<Xyz> s(10, p);
        s[5] = shifted(150.0);
        cases.push_back({"one 150 m outlier", s, true});
    }
    {
        std::vector<Xyz> s(10, p);
        s[0] = shifted(-150.0);
        s[9] = shifted(400.0);
        cases.push_back({"outliers on both sides", s, true});
    }
    // An epoch without a solution is simply absent from the list. Six agreeing positions are
    // enough for a mean, four are not, however well they agree.
    cases.push_back({"epochs without a solution left out", std::vector<Xyz>(6, p), true});
    cases.push_back({"too few solutions", std::vector<Xyz>(4, p), false});
    {
        std::vector<Xyz> s;
        // Neighbours lie 300 m apart on each axis, about 520 m in space, so no group agrees and
        // the function must report failure instead of averaging them.
        for (int i = 0; i < 10; ++i) s.push_back(shifted(i * 300.0));   // nothing agrees
        cases.push_back({"scattered", s, false});
    }
    for (const Case& c : cases) {
        Xyz mean;
        ASSERT_EQ(RobustMeanPosition(c.solved, mean), c.found) << c.what;
        if (!c.found) continue;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean.v[k], p.v[k], 1e-6) << c.what;
    }
}

// The OEMV log's GPS L1 C/A ranges and broadcast ephemerides in the engine.
std::unique_ptr<CSppEngine> EngineFromOemvLog() {
    const auto input = vtest::TestDataFile("novatel/oemv_200911218.gps");
    std::FILE* f = std::fopen(input.c_str(), "rb");
    // A null result means the log could not be opened; callers assert on it before using the
    // engine.
    if (!f) return nullptr;
    auto engine = std::make_unique<CSppEngine>();
    int64_t consumed = 0;
    CRawFrameReader reader(f, consumed);
    RawFrame frame;
    while (reader.Next(frame)) {
        // Records go in as they come in the log. The week in the frame's header is the reference
        // that resolves the ephemeris's own 10-bit week, and the results of the intakes are not
        // looked at, so refused records just do not appear in the engine.
        if (frame.messageId == 140)
            engine->AddRangeEpoch(frame.Body(), size_t(frame.bodyLength), frame.week, frame.milliseconds);
        else if (frame.messageId == 41)
            engine->AddRawEphemeris(frame.Body(), size_t(frame.bodyLength), frame.week);
    }
    std::fclose(f);
    return engine;
}

TEST(SppRealData, EverySolvedEpochLiesNearTheReferencePosition) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("novatel/oemv_200911218.gps"));
    const auto engine = EngineFromOemvLog();
    ASSERT_TRUE(engine);
    // The engine must be filled to its limit, so the count of solved epochs at the end is measured
    // against a known full store.
    ASSERT_EQ(engine->Epochs().size(), kMaxEpochs);
    ASSERT_FALSE(engine->Ephemerides().empty());
    for (const SppEphemeris& e : engine->Ephemerides()) EXPECT_EQ(e.week, 1562.0);

    int solved = 0;
    for (const SppEpoch& epoch : engine->Epochs()) {
        SppSolution s;
        // An epoch that cannot be solved is passed over, which is why the loop is followed by a
        // minimum count: without it, a solver that never succeeds would pass.
        if (!SolveEpoch(s, epoch, engine->Ephemerides().data(), int(engine->Ephemerides().size()))) continue;
        ++solved;
        // No atmosphere model: tens of metres at most, never kilometres.
        EXPECT_LT(Distance(s.xyz, kOemvReference), 30.0);
        ASSERT_EQ(s.usedPrns.size(), s.rangesM.size());
        for (double r : s.rangesM) {
            EXPECT_GT(r, 19.0e6);   // the GPS constellation seen from the ground
            EXPECT_LT(r, 27.0e6);
        }
    }
    EXPECT_GE(solved, 25);
}

// The OEMV log without its receiver positions (message 42), as a receiver
// that logs only ranges and ephemerides writes it, its first `undated`
// range records in GPS week 0 from 00:00 on, as a receiver whose clock
// reset dates them until it is set; the first pass's settings for it.
ConvertSettings FirstPassOverOemvRanges(const TempDir& dir, size_t undated) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(vtest::TestDataFile("novatel/oemv_200911218.gps").c_str(), "rb");
    if (!f) return {};
    int64_t consumed = 0;
    CRawFrameReader reader(f, consumed);
    RawFrame frame;
    size_t ranges = 0;
    uint32_t resetMs = 0;
    while (reader.Next(frame)) {
        if (frame.messageId == 140 && ranges < undated) {
            // The first record's time is taken as zero for the undated ones, which keeps their
            // spacing: records at t and t + 1000 ms become 0 and 1000 in week 0. The counter stops
            // at `undated`, after which range records keep their own dates.
            if (ranges++ == 0) resetMs = frame.milliseconds;
            const std::vector<uint8_t> body(frame.Body(), frame.Body() + frame.bodyLength);
            // The frame has to be built again because its header changes. The time status is kept
            // from the log, so week 0 is what sets these records apart.
            Append(bytes, BuildFrame({140, 0, frame.milliseconds - resetMs, frame.timeStatus, 28}, body));
        } else if (frame.messageId == 140 || frame.messageId == 41) {
            // Only ranges and ephemerides are copied, byte for byte; every other message is
            // dropped, the receiver's positions with them, which leaves the scan to work out a
            // position itself.
            Append(bytes, frame.bytes);
        }
    }
    std::fclose(f);
    const std::string path = dir.File("ranges.gps");
    WriteBytes(path, bytes);
    // The parameters are global to the process, so they are reset before the scan to keep what an
    // earlier test left from reaching it.
    ResetGlobalParam();
    ConvertSettings s;
    s.inputPath = path;
    ScanRawFile(s);
    return s;
}

TEST(SppRealData, RawFirstPassFallsBackToTheSinglePointPosition) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("novatel/oemv_200911218.gps"));
    TempDir dir;
    const ConvertSettings s = FirstPassOverOemvRanges(dir, 0);
    EXPECT_LT(Distance(s.computedXyzM, kOemvReference), 20.0);

    const auto engine = EngineFromOemvLog();
    ASSERT_TRUE(engine);
    double xyz[3] = {0, 0, 0};
    // ComputeApproxPosition has three outcomes, all met in this test: 1 for a position, 0 when
    // there was enough to try but nothing was solved, and -1 when there are fewer than ten epochs
    // or no ephemeris.
    ASSERT_EQ(engine->ComputeApproxPosition(xyz[0], xyz[1], xyz[2]), 1);
    // Exact equality is meant: the first pass and the engine work on the same records in the same
    // order, so a difference in even the last digit would show that they were not fed alike.
    EXPECT_EQ(Distance(xyz, s.computedXyzM), 0.0);

    // With fewer than ten epochs, or without an ephemeris, nothing is computed.
    CSppEngine few;
    for (size_t i = 0; i < 9; ++i) few.AddEpoch(engine->Epochs()[i].time, engine->Epochs()[i].obs);
    for (const auto& e : engine->Ephemerides()) few.AddEphemeris(e);
    EXPECT_EQ(few.ComputeApproxPosition(xyz[0], xyz[1], xyz[2]), -1);
    CSppEngine noEphemeris;
    for (size_t i = 0; i < 10; ++i) noEphemeris.AddEpoch(engine->Epochs()[i].time, engine->Epochs()[i].obs);
    EXPECT_EQ(noEphemeris.ComputeApproxPosition(xyz[0], xyz[1], xyz[2]), -1);
    // Ten epochs, but no ephemeris of their satellites: no position, and
    // the caller is told so rather than handed zeros as a success.
    SppEphemeris stranger = engine->Ephemerides()[0];
    stranger.prn = 31;
    noEphemeris.AddEphemeris(stranger);
    // Values that no position would have, so the check after the call shows that an unsuccessful
    // run leaves the caller's variable untouched.
    xyz[0] = xyz[1] = xyz[2] = 7.0;
    EXPECT_EQ(noEphemeris.ComputeApproxPosition(xyz[0], xyz[1], xyz[2]), 0);
    EXPECT_EQ(xyz[0], 7.0);
}

// Range records in week 0 (a receiver's clock reset, the log's first 12 or
// 28 of 46) cannot be placed among the ephemerides: the position is solved
// from the dated epochs after them, as from the log as it is. Handed to
// the solver, the undated ones filled the ten epochs it solves and left
// the header without a position (0, 0, 0).
TEST(SppRealData, RawFirstPassSolvesFromTheDatedEpochsOnly) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("novatel/oemv_200911218.gps"));
    // Both counts exceed the ten epochs the solver needs, so undated records would fill its list
    // if they were let in. Of the 46 records, 34 and 18 stay dated, enough for a position in
    // either case.
    for (const size_t undated : {12, 28}) {
        TempDir dir;
        const ConvertSettings s = FirstPassOverOemvRanges(dir, undated);
        EXPECT_LT(Distance(s.computedXyzM, kOemvReference), 20.0) << undated << " undated";
    }
}

}  // namespace

namespace {

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // Kept as int so that EOF stays distinct from a data byte of 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// The same frame goes through two decoders, one for the navigation file and one for the engine,
// and the records must match field by field.
TEST(SppRtcmEphemeris, EngineRecordAgreesWithTheNavigationRecord) {
    const auto path = vtest::TestDataFile("rtcm3/frames/1019_frame.bin");
    VTEST_REQUIRE_DATA(path);
    const std::vector<uint8_t> frame = ReadWholeFile(path.string());
    // Also catches a file that could not be opened, which ReadWholeFile returns as empty, before
    // either decoder reads the bytes.
    ASSERT_GE(frame.size() * 8, kRtcm1019Bits);

    tag_NavEphemeris nav{};
    DecodeRtcm1019(frame.data(), frame.size(), nav);
    SppEphemeris e;
    ASSERT_EQ(DecodeRtcm1019Spp(frame.data(), frame.size(), e), 1);
    EXPECT_EQ(e.prn, nav.satellite);
    EXPECT_EQ(e.week, nav.week);
    EXPECT_EQ(e.iodc, nav.iodc);
    EXPECT_EQ(e.health, nav.health);
    const std::pair<double, double> same[] = {
        {e.af0, nav.af0},     {e.af1, nav.af1},   {e.af2, nav.af2},       {e.iode, double(nav.iode)},
        {e.crs, nav.crs},     {e.deltaN, nav.deltaN}, {e.m0, nav.m0},     {e.cuc, nav.cuc},
        {e.e, nav.e},         {e.cus, nav.cus},   {e.sqrtA, nav.sqrtA},   {e.toe, nav.toe},
        {e.cic, nav.cic},     {e.omega0, nav.omega0}, {e.cis, nav.cis},   {e.i0, nav.i0},
        {e.crc, nav.crc},     {e.omega, nav.omega}, {e.omegaDot, nav.omegaDot}, {e.idot, nav.idot},
        {e.tgd, nav.tgd}};
    // Compared without a tolerance, because both decoders scale the same integers; a slightly
    // different factor in one of them would otherwise go unnoticed.
    for (const auto& [mine, theirs] : same) EXPECT_EQ(mine, theirs);
    // The engine keeps the broadcast accuracy index while the navigation record holds metres, so
    // the index is converted before comparing.
    EXPECT_EQ(UraToMeters(unsigned(e.uraIndex)), nav.accuracyM);
    EXPECT_LE(e.codeOnL2, 3.0);

    // The orbit radius of a GPS satellite at toe: about 26560 km.
    const SatPosition p = SatellitePosition(e, SppTime{uint32_t(e.week), e.toe, 0});
    const double r = std::hypot(p.xyz[0], p.xyz[1], p.xyz[2]);
    // On an ellipse the radius differs from the semi-major axis, sqrtA squared, by at most e times
    // that axis: with e = 0.01 and 26560 km, about 266 km. The further 2000 m leave room for the
    // harmonic corrections to the radius.
    EXPECT_NEAR(r, e.sqrtA * e.sqrtA, e.e * e.sqrtA * e.sqrtA + 2000.0);

    CSppEngine engine;
    int week = 0, toe = 0;
    EXPECT_EQ(engine.AddRtcmEphemeris(frame.data(), kRtcm1019Bits / 8 - 1, week, toe), -1);   // cut short
    // The week and toe are handed back to the caller through the last two arguments as whole
    // numbers. The single stored record below also shows that the shortened frame before this one
    // left nothing behind.
    EXPECT_EQ(engine.AddRtcmEphemeris(frame.data(), frame.size(), week, toe), 1);
    EXPECT_EQ(week, int(nav.week));
    EXPECT_EQ(toe, int(nav.toe));
    ASSERT_EQ(engine.Ephemerides().size(), 1u);
}

}  // namespace
