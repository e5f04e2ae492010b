// The heading engine's GLONASS rows prepare each satellite as engine A's
// GLONASS rows do: a satellite whose second carrier drops out keeps its
// fixes, and a carrier pairs only with a reference that has its code.
#include "RtkContext.h"
#include "SolverHandle.h"
#include "engine/heading/HeadingEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The bench's single clock: it goes into the engine's epoch time, into each satellite's timed
// record and into Rows(), so the three agree and no observation looks stale.
constexpr double kT = 86400.0;
constexpr int32_t kG1 = 1602000000;
constexpr int32_t kG2 = 1246000000;
constexpr int kGlonass = 4;
constexpr int kRef = 48;
constexpr int kSat = 40;

// Opens the engine's inherited epoch time to the bench, which calls AddGlonassRows directly rather
// than running a whole epoch.
class TestHeading : public kinra::CHeadingEngine {
public:
    void SetEpochTime(double t) { m_epochTime = t; }
};

// Holds the buffers whose raw pointers go to the engine as members, so they still exist when a
// test calls Rows().
struct GloBench {
    ktest::Solver solver = ktest::NewSolver();
    std::unique_ptr<TestHeading> engine = std::make_unique<TestHeading>();
    std::vector<double> scratch = std::vector<double>(kinra::CRtkContext::kScratchDoubles);
    int32_t slotMap[kinra::kSatTableSize] = {};
    std::vector<char> log = std::vector<char>(65536, '\0');

    GloBench()
    {
        TestHeading& e = *engine;
        e.ResetHeading(&ktest::Ctx(solver), scratch.data());
        // Any index left at -1 has no slot; only the reference (0) and the tested satellite (1)
        // get one.
        for (int32_t& s : slotMap)
            s = -1;
        slotMap[kRef] = 0;
        slotMap[kSat] = 1;
        e.SetSatIndexMap(slotMap);
        e.SetEpochTime(kT);
        e.LogSink().Open(log.data(), static_cast<int>(log.size()));
        const double los[2][3] = {{0.3, -0.5, 0.81}, {-0.6, 0.2, 0.77}};
        int n = 0;
        for (const int index : {kRef, kSat}) {
            e.SetCarriers(index, kG1, kG2, 0);
            kinra::RtkSatState& s = *e.GetOrCreateSatState(index);
            s.inUse = 1;
            s.code[0] = s.code[1] = 2.0;
            // The two satellites carry different phases, 1000 and 1007 cycles on the first
            // carrier, 700 and 703 on the second.
            s.carrier[0] = 1000.0 + 7.0 * n;
            s.carrier[1] = 700.0 + 3.0 * n;
            s.hasFreq[0] = s.hasFreq[1] = 1;
            s.obsFlags[0] = s.obsFlags[1] = 1;
            s.snr[0] = s.snr[1] = 45;
            s.elevationDeg = 40;
            s.snrWeight = 1.0;
            s.timed.Set(kT, 0.0, 0.0, los[n], 0.0);
            e.BuilderOfSystem(kGlonass)->AddSat(index);
            ++n;
        }
        e.BuilderOfSystem(kGlonass)->SetRefIndex(kRef);
    }
    // Dereferenced without a null check, which holds because the constructor has already created
    // both states.
    kinra::RtkSatState& Sat() { return *engine->FindSatState(kSat); }
    kinra::RtkSatState& Ref() { return *engine->FindSatState(kRef); }
    int Rows() { return engine->AddGlonassRows(1, engine->BuilderOfSystem(kGlonass), kT); }
};

TEST(HeadingGlonassRows, ASatelliteLosingItsSecondCarrierKeepsItsFixes)
{
    GloBench b;
    kinra::RtkSatState& s = b.Sat();
    s.l1AmbValid = s.wlAmbValid = 1;
    s.ambL1 = 7.0;
    s.ambWL = 4.0;
    // Both the value and its flag are cleared, after the fixes are planted, so the satellite
    // reaches Rows() with one carrier.
    s.carrier[1] = 0.0;
    s.hasFreq[1] = 0;
    ASSERT_EQ(b.Rows(), 0);
    EXPECT_EQ(s.l1AmbValid, 1);
    EXPECT_EQ(s.wlAmbValid, 1) << "the wide-lane fix outlives a missing second carrier";
    EXPECT_EQ(s.hasFreq[1], 0);
}

TEST(HeadingGlonassRows, ACarrierNeedsTheReferencesCode)
{
    GloBench b;
    // Only the first code goes and the reference keeps its carriers, so a cleared first flag on
    // the other satellite can come from the code alone. Its second flag must survive because the
    // reference's second code is still 2.0.
    b.Ref().code[0] = 0.0;
    ASSERT_EQ(b.Rows(), 0);
    EXPECT_EQ(b.Sat().hasFreq[0], 0) << "no first-carrier difference against a reference without its code";
    EXPECT_NE(b.Sat().hasFreq[1], 0);
}

}  // namespace
