// The vector's record in the project file: the newest layout byte for byte,
// the older schemas it still reads, and the vector set around it.
#include <gtest/gtest.h>

#include <cstring>

#include "LineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/ModelClasses.h"
#include "model/MyObjectSet.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/Vector.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;

// Checks a vector's stored form from both sides: bytes built by hand with CommonBlock, Report and
// Tail are compared with what Store writes or fed to Load, and a filled vector is stored, loaded
// and stored again. The three helpers run in record order, so a test of another schema drops or
// changes one block and keeps the rest. The set tests at the end store a CVectorSet whose settings
// block is a single tagged integer, and a shared variable keeps the version that block was last
// read with.
constexpr size_t kReportBytes = 68840;

// The common line block as a store writes it (no residuals, satellites or bands).
ByteWriter& CommonBlock(ByteWriter& w, const std::string& name, int shown, const std::string& startPath,
                        const std::string& endPath, int windowStart, int windowEnd) {
    // Five strings and eighteen integers follow one another without markers, so one value too many
    // or too few shifts what comes after it. The -1 is what an untouched vector stores at this
    // place, not a filler.
    w.Str(name).I32(0).I32(0).I32(0).I32(0).I32(-1).I32(0).Str("").Str("").I32(shown).Str(startPath).Str(endPath);
    w.I32(0).I32(0).I32(0).I32(windowStart).I32(windowEnd).I32(0).I32(0);
    w.F64(0).F64(0).F64(0).I32(0).I32(0).I32(0).I32(0);
    return w.U16(0).U16(0).U16(0);
}

// Items 3-23 of a vector without rows.
ByteWriter& Tail(ByteWriter& w, double variance, int freeFlag, int flag2D, double firstCov) {
    w.I32(0).I32(0).F64(variance).I32(freeFlag).I32(flag2D).F64(0).F64(0).I32(0);
    // One non-zero double at the head of the run is enough to show that the covariances start at
    // the right offset.
    for (int i = 0; i < 15; ++i) w.F64(i == 0 ? firstCov : 0.0);
    w.F64(0.0);                       // the reserved double
    w.U16(0).U16(0).U16(0);           // reserved rows, position errors, solution rows
    for (int i = 0; i < 6; ++i) w.U16(0);
    return w;
}

// A non-zero seed gives a sawtooth: seed 7 writes 0, 7, 14 and so on, and byte 37 wraps from 259
// to 3. With an odd seed the pattern repeats after 256 bytes, so a block read a few bytes off does
// not match. Seed 0 gives the zeros of a report that was not set.
ByteWriter& Report(ByteWriter& w, size_t bytes, uint8_t seed) {
    for (size_t i = 0; i < bytes; ++i) w.U8(static_cast<uint8_t>(seed ? (i * seed) & 0xFF : 0));
    return w;
}

TEST(VectorArchive, AVectorWithoutRowsStoresTheNewestLayout) {
    CVector v;
    v.SetName("a-b");
    v.SetVarianceFactor(2.5);
    v.SetFreeAdjusted(1);
    const double cov[6] = {7.0, 0, 0, 0, 0, 0};
    v.SetFreeCovariance(cov);
    ByteWriter expected;
    expected.NewClass(3, "CVector");
    CommonBlock(expected, "a-b", 1, "", "", 0, 0);
    Report(expected, kReportBytes, 0);
    Tail(expected, 2.5, 1, 0, 7.0);
    EXPECT_EQ(mtest::Store(v), expected.Get());
}

tag_ServerResult ResultRow(int type, double seed) {
    tag_ServerResult r{};
    r.solutionType = type;
    r.ratioX10 = 31;
    r.rmsM = seed;
    for (int i = 0; i < 3; ++i) r.dXyzM[i] = seed * (i + 1);
    r.covXZ = -seed;
    r.unset128[3] = 0xAB;  // bytes no field names survive too
    return r;
}

TEST(VectorArchive, StoreAndLoadReproduceEveryFieldAndRow) {
    CVector v;
    v.SetName("x-y");
    v.SetVarianceFactor(0.75);
    v.SetFreeAdjusted(1);
    v.Set2DAdjusted(1);
    double six[6], three[3];
    for (int i = 0; i < 6; ++i) six[i] = 0.5 + i;
    for (int i = 0; i < 3; ++i) three[i] = -1.0 - i;
    v.SetFreeCovariance(six);
    // The array is reused for the second setter, 0.5 to 5.5 becoming 5 to 55. The free values now
    // live in v alone, so the check after loading compares with v.GetFreeCovariance() and not with
    // six.
    for (double& x : six) x *= 10;
    v.SetConstrained3DCovariance(six);
    v.Set2DCovariance(three);
    v.AddResultRow(ResultRow(3, 0.02));
    v.AddResultRow(ResultRow(5, 0.004));
    tag_ServerPosition p{};
    p.timeS = 1234.5;
    p.dLatRad = 1e-8;
    p.rmsM = 0.003;
    v.AddPositionErrorRow(p);
    tag_ServerResidual rec{};
    rec.timeMs = 5000;
    rec.satCount = 1;
    rec.sats[0] = 7;
    rec.firstPresent = 1;
    rec.firstMm[0] = -12;
    v.AddResidualRecord(rec);
    v.SetChosenSolutionFlag(3);
    v.SetChosenSolutionType(3);
    tag_BaselineReport report{};
    report.statusCode = 30300;
    report.gloBias = 1.25;
    v.SetReport(report);

    const Bytes stored = mtest::Store(v);
    const auto loaded = mtest::Load<CVector>(stored);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "x-y");
    EXPECT_EQ(loaded->GetVarianceFactor(), 0.75);
    EXPECT_EQ(loaded->IsFreeAdjusted(), 1);
    EXPECT_EQ(loaded->Is2DAdjusted(), 1);
    EXPECT_EQ(std::memcmp(loaded->GetFreeCovariance(), v.GetFreeCovariance(), 6 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(loaded->GetConstrained3DCovariance(), six, sizeof six), 0);
    EXPECT_EQ(std::memcmp(loaded->Get2DCovariance(), three, sizeof three), 0);
    ASSERT_EQ(loaded->GetResults().size(), 2u);
    EXPECT_EQ(std::memcmp(loaded->GetResults().data(), v.GetResults().data(), 2 * sizeof(tag_ServerResult)), 0);
    ASSERT_EQ(loaded->GetPositionErrors().size(), 1u);
    EXPECT_EQ(std::memcmp(&loaded->GetPositionErrors()[0], &p, sizeof p), 0);
    EXPECT_EQ(loaded->GetChosenSolutionFlag(), 3);
    EXPECT_EQ(loaded->GetChosenSolutionType(), 3);
    EXPECT_EQ(loaded->GetReport().statusCode, 30300);
    EXPECT_EQ(loaded->GetReport().gloBias, 1.25);
    // No call above fills the band list directly; its one entry comes from satellite 7 of the
    // residual record.
    EXPECT_EQ(loaded->GetSatelliteBands(), (std::vector<uint16_t>{SatelliteBandWord(7, 106)}));
    ASSERT_EQ(loaded->GetResiduals().size(), 1u);
    EXPECT_EQ(loaded->GetResiduals()[0]->GetTime(), 5000);
    // A second store of the loaded vector gives the same bytes.
    EXPECT_EQ(mtest::Store(*loaded), stored);
}

TEST(VectorArchive, LoadedSatellitesServeTheWalkAgain) {
    mtest::MemoryLineEndFile a("a", "A"), b("b", "B");
    for (int s = 100; s <= 105; ++s) {
        a.AddEpoch(1316, s, {5, 12});
        b.AddEpoch(1316, s, {5, 12});
    }
    a.Scan();
    b.Scan();
    CVector v;
    ASSERT_TRUE(v.Attach(&a, &b, 0, 100, nullptr));
    const auto loaded = mtest::Load<CVector>(mtest::Store(v));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetSatelliteCount(), 2);
    loaded->SetEndsAndConfig(&a, &b, nullptr);
    // A copy, so whatever the filter changes leaves b's own epoch alone. Both files saw satellites
    // 5 and 12, so both must stay, in their old order.
    tag_StaticEpoch e = b.epochs[0];
    loaded->FilterEpochSatellites(e, kMaskAllSystems, b);
    EXPECT_EQ(e.satIndex[0], 5) << "the satellite map is rebuilt from the loaded array";
    EXPECT_EQ(e.satIndex[1], 12);
}

TEST(VectorArchive, SchemaTwoCarriesALongerReportOfWhichTheFirstPartIsKept) {
    ByteWriter old;
    old.NewClass(2, "CVector");
    CommonBlock(old, "old", 1, "/p/a.05o", "/p/b.05o", 100, 4000);
    // This report is 66000 bytes longer than the part that is kept. A reader that stopped after
    // 68840 bytes would take the variance factor from the pattern instead of 3.0.
    Report(old, 134840, 7);
    Tail(old, 3.0, 0, 1, 4.5);
    const auto v = mtest::Load<CVector>(old.Get());
    ASSERT_TRUE(v);
    const auto* report = reinterpret_cast<const uint8_t*>(&v->GetReport());
    for (size_t i = 0; i < kReportBytes; ++i) ASSERT_EQ(report[i], static_cast<uint8_t>((i * 7) & 0xFF)) << i;
    EXPECT_EQ(v->GetVarianceFactor(), 3.0) << "the items behind the report are read from its end";
    EXPECT_EQ(v->Is2DAdjusted(), 1);
    EXPECT_EQ(v->GetFreeCovariance()[0], 4.5);
    EXPECT_EQ(v->GetStartFilePath(), "/p/a.05o");
    EXPECT_EQ(v->GetEndTime(), 4000);
}

TEST(VectorArchive, SchemaOneHasNoReport) {
    ByteWriter old;
    old.NewClass(1, "CVector");
    // Shown is 0 because a new vector starts with 1, so the check proves the value was read. The
    // tail follows at once; a reader expecting a report here would swallow it.
    CommonBlock(old, "first", 0, "", "", 0, 0);
    Tail(old, 1.5, 0, 0, 0.0);
    const auto v = mtest::Load<CVector>(old.Get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetName(), "first");
    EXPECT_EQ(v->IsShown(), 0);
    EXPECT_EQ(v->GetVarianceFactor(), 1.5);
    const auto* report = reinterpret_cast<const uint8_t*>(&v->GetReport());
    for (size_t i = 0; i < kReportBytes; ++i) ASSERT_EQ(report[i], 0) << i;
}

TEST(VectorArchive, ALaterSchemaSkipsTheCommonItemsAndKeepsAnEmptyName) {
    ByteWriter later;
    later.NewClass(5, "CVector");
    later.U16(0).U16(0).U16(0);  // bands, residuals, satellites only
    Report(later, kReportBytes, 3);
    Tail(later, 2.0, 0, 0, 0.0);
    const auto v = mtest::Load<CVector>(later.Get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetName(), "");
    EXPECT_EQ(v->GetVarianceFactor(), 2.0);
}

TEST(VectorArchive, ATruncatedRecordIsAnArchiveErrorNotACrash) {
    CVector v;
    v.AddResultRow(ResultRow(5, 0.01));
    const Bytes stored = mtest::Store(v);
    // The cut at 200 falls inside the long report, and the last one takes half of the final
    // two-byte count, so even a single missing byte must throw. The braced list needs one element
    // type, hence size_t(20) beside stored.size().
    for (const size_t cut : {size_t(20), size_t(200), stored.size() - 150, stored.size() - 1}) {
        const Bytes shorter(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut));
        platform::Archive ar(shorter);
        EXPECT_THROW(ar.ReadObject<CVector>(), platform::ArchiveError) << "cut at " << cut;
    }
}

// The set's settings block, as a tag that shows where it sits and which
// version it is read with.
constexpr int32_t kBlockTag = 0x0B10C;
// Written when a block is read, never when it is stored; -1 means that none has been read yet.
int g_version = -1;
void InstallBlock() {
    CVectorSet::SetSettingsBlockIo([](platform::Archive& ar, int version) {
        // Reading overwrites the tag, so a block that starts at the wrong offset shows up as a
        // different number.
        int32_t tag = kBlockTag;
        if (ar.IsStoring()) {
            ar << tag;
        } else {
            ar >> tag;
            EXPECT_EQ(tag, kBlockTag);
            g_version = version;
        }
    });
}

TEST(VectorSet, AnEmptySetStoresItsCountAndTheSettingsBlock) {
    InstallBlock();
    CVectorSet set;
    EXPECT_EQ(mtest::Store(set), ByteWriter().NewClass(5, "CVectorSet").U16(0).I32(kBlockTag).Get());
}

TEST(VectorSet, MembersRoundTripAndAnOlderSetReadsItsBlockWithItsSchema) {
    InstallBlock();
    RegisterModelClasses();
    CVectorSet set;
    for (const char* name : {"b-a", "c-a"}) {
        auto* v = new CVector;
        v->SetName(name);
        set.Add(v);
    }
    const Bytes stored = mtest::Store(set);
    const auto loaded = mtest::Load<CVectorSet>(stored);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(loaded->GetAt(1)->GetName(), "c-a");
    EXPECT_NE(dynamic_cast<CVector*>(loaded->GetAt(0)), nullptr);
    EXPECT_EQ(g_version, 5);

    Bytes old = stored;
    // The schema changes from 5 to 3 and no other byte does, so the members still load as before
    // and the version handed to the block is what differs.
    old[2] = 3;  // the set's schema, right after the new-class tag
    ASSERT_TRUE(mtest::Load<CVectorSet>(old));
    EXPECT_EQ(g_version, 3);
}

}  // namespace
