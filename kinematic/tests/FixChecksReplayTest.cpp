// The fix checks on whole replays: the simulated rovers of the Spirent set
// replayed through the solver context, with the fix validation in place and
// with it switched off through the engine's test seam, and a wrong integer
// planted into a running fix.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kFixType = 4;
constexpr int kStaticDynamics = 1;
const kinra::Vec3 kSpirentBase{4157177.06580187, 671230.476590636, 4774767.03105544};
const kinra::Vec3 kStatic2km{4156857.1195929, 673209.028774142, 4774767.03105544};

struct Outcome {
    double tow = 0.0;
    int type = 0;
    kinra::Vec3 position;
};

// Called after every solved epoch with the engine that solved it.
using EpochHook = std::function<void(kinra::CRtkEngine&, const Outcome&)>;

// One solver context for the whole replay; released with the replay.
class Context {
public:
    Context() : m_handle(kinra::RtkCreate()) {}
    ~Context() { kinra::RtkRelease(m_handle); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    kinra::RtkHandle Handle() const { return m_handle; }
    kinra::CRtkEngine& Engine() { return kinra::CRtkContext::FromHandle(m_handle)->EngineA(); }

private:
    kinra::RtkHandle m_handle;
};

// The base (918) and rover (919) messages of every epoch and the step of
// each rover epoch, as the kinematic driver sends them; the rover message
// carries the receiver's own code position from a second context.
std::vector<Outcome> Replay(const std::vector<ktest::ObsEpoch>& rover, const std::vector<ktest::ObsEpoch>& base,
                            const std::vector<kinra::BroadcastEphemeris>& nav, int dynamics, bool validation,
                            const EpochHook& hook = {})
{
    Context solver;
    Context single;
    for (kinra::BroadcastEphemeris e : nav) {
        kinra::RtkAddEphemeris(solver.Handle(), reinterpret_cast<const uint8_t*>(&e));
        kinra::RtkAddEphemeris(single.Handle(), reinterpret_cast<const uint8_t*>(&e));
    }
    if (dynamics >= 0)
        kinra::RtkSendCommand(solver.Handle(), 1, dynamics);
    solver.Engine().SetFixValidationForTest(validation);
    tag_StepModel* step = kinra::RtkGetStepHandle(solver.Handle());
    tag_RtkResult* result = kinra::RtkGetResultHandle(solver.Handle());
    ktest::RoverEncoder roverEncoder;
    roverEncoder.systemStatus = {4, 4, 0, 4};
    ktest::RoverEncoder singleEncoder;
    singleEncoder.systemStatus = {1, 1, 0, 1};
    ktest::BaseEncoder baseEncoder(kSpirentBase);
    std::vector<char> log(1 << 18);
    const int logSize = static_cast<int>(log.size());
    kinra::Vec3 approx = kSpirentBase;
    std::vector<Outcome> out;
    size_t b = 0;
    for (const ktest::ObsEpoch& e : rover) {
        while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
            std::vector<uint8_t> frame = baseEncoder.Frame(base[b], ktest::kWeek);
            kinra::RtkAddMessage(solver.Handle(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                                 logSize);
            ++b;
        }
        {
            std::vector<uint8_t> frame = singleEncoder.Frame(e, approx);
            tag_StepModel* sstep = kinra::RtkGetStepHandle(single.Handle());
            kinra::RtkAddMessage(single.Handle(), sstep, frame.data(), static_cast<int>(frame.size()), log.data(),
                                 logSize);
            if (sstep->epochReady != 0) {
                tag_RtkResult* sresult = kinra::RtkGetResultHandle(single.Handle());
                kinra::RtkAddStep(single.Handle(), sstep, sresult, log.data(), logSize);
                if (sresult->solutionType == 1)
                    approx = kinra::Vec3{sresult->positionM[0], sresult->positionM[1], sresult->positionM[2]};
            }
        }
        std::vector<uint8_t> frame = roverEncoder.Frame(e, approx);
        kinra::RtkAddMessage(solver.Handle(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                             logSize);
        if (step->epochReady == 0)
            continue;
        log[0] = 0;
        kinra::RtkAddStep(solver.Handle(), step, result, log.data(), logSize);
        Outcome o;
        o.tow = e.tow;
        o.type = result->solutionType;
        o.position = kinra::Vec3{result->positionM[0], result->positionM[1], result->positionM[2]};
        out.push_back(o);
        if (hook)
            hook(solver.Engine(), o);
    }
    return out;
}

struct Rate {
    int epochs = 0;
    int fixed = 0;
    double worst = 0.0;  // m, largest distance of a fixed epoch from the truth

    double Percent() const { return epochs > 0 ? 100.0 * fixed / epochs : 0.0; }
};

Rate Measure(const std::vector<Outcome>& out, const std::function<bool(double, kinra::Vec3&)>& truthAt)
{
    Rate r;
    for (const Outcome& o : out) {
        kinra::Vec3 truth;
        if (!truthAt(o.tow, truth))
            continue;
        ++r.epochs;
        if (o.type != kFixType)
            continue;
        ++r.fixed;
        r.worst = std::max(r.worst, o.position.Minus(truth).Norm());
    }
    return r;
}

struct Rover {
    const char* name;
    const char* file;  // nullptr: the dynamic rover of the simulation
    int dynamics;
};

void PrintTo(const Rover& rover, std::ostream* os)
{
    *os << rover.name;
}

class FixChecksReplay : public ::testing::TestWithParam<Rover> {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
        // The static rover and its base carry the troposphere they see;
        // the dynamic rover's run keeps the simulation as it is.
        if (GetParam().file != nullptr) {
            ktest::ReadStaticPair(*sim, base, rover);
        } else {
            base = ktest::ReadGpsObs(vtest::TestDataFile(std::string(ktest::kSpirentSet) + "Base-static_MO_Spirent.obs"));
            rover = sim->epochs;
        }
    }

    bool TruthAt(double tow, kinra::Vec3& truth) const
    {
        if (GetParam().file != nullptr) {
            truth = kStatic2km;
            return true;
        }
        const auto it = sim->truth.find(static_cast<int>(std::lround(tow)));
        if (it == sim->truth.end())
            return false;
        truth = it->second;
        return true;
    }

    const ktest::SimData* sim = nullptr;
    std::vector<ktest::ObsEpoch> base;
    std::vector<ktest::ObsEpoch> rover;
};

// With the checks in place no fixed epoch lies more than 10 cm from the
// truth, and the checks cost at most 2 percentage points of fixed epochs
// against the same replay whose search results go out unvalidated.
TEST_P(FixChecksReplay, TheChecksKeepFixesTrueAndCostFewFixes)
{
    auto truthAt = [this](double tow, kinra::Vec3& t) { return TruthAt(tow, t); };
    const Rate checked = Measure(Replay(rover, base, sim->nav, GetParam().dynamics, true), truthAt);
    const Rate unchecked = Measure(Replay(rover, base, sim->nav, GetParam().dynamics, false), truthAt);
    std::printf("%s: with the checks %d of %d fixed (%.1f%%, worst %.3f m); without %d of %d (%.1f%%, worst %.3f m)\n",
                GetParam().name, checked.fixed, checked.epochs, checked.Percent(), checked.worst, unchecked.fixed,
                unchecked.epochs, unchecked.Percent(), unchecked.worst);
    RecordProperty("fix_rate_checked_permille", static_cast<int>(10.0 * checked.Percent()));
    RecordProperty("fix_rate_unchecked_permille", static_cast<int>(10.0 * unchecked.Percent()));
    ASSERT_GT(checked.epochs, 500);
    EXPECT_GT(checked.fixed, 0);
    EXPECT_LT(checked.worst, 0.10);
    EXPECT_LE(unchecked.Percent() - checked.Percent(), 2.0);
}

// A wrong integer planted into a running fix: three minutes into the
// replay, at the first fixed epoch, one satellite's first-frequency integer
// is moved by a whole cycle, either with its wide lane kept (so that the
// second-frequency integer moves alike and the ionosphere test of the fixed
// carriers cannot see it) or alone (the wide lane moves too). The check
// solve of the next epoch sees its rms rise to centimetres and does not
// report that epoch as Fix; by the epoch after, the slip test has taken the
// wrong integer out and the fix rests on the others again. No fixed epoch
// leaves the truth by 2 cm.
TEST_P(FixChecksReplay, AWrongIntegerIsCaughtWithinTwoEpochs)
{
    struct Case {
        const char* name;
        double wideLaneShift;
    };
    const Case cases[] = {
        {"first-frequency integer with its wide lane kept", 0.0},
        {"first-frequency integer alone", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double injectedAt = -1.0;
        int sat = 0;
        double planted = 0.0;
        double worstAfter = 0.0;
        double worstSettled = 0.0;
        bool plantedGone = false;
        int fixedAfter = 0;
        auto hook = [&](kinra::CRtkEngine& engine, const Outcome& o) {
            if (injectedAt < 0.0) {
                if (o.tow < 36180.0 || o.type != kFixType)
                    return;
                kinra::CSystemDDBuilder& gps = *engine.BuilderOfSystem(0);
                for (int i = 0; i < gps.GetSatCount() && injectedAt < 0.0; ++i) {
                    kinra::RtkSatState* s = engine.FindSatState(gps.GetSatAt(i));
                    if (s == nullptr || s->satId == gps.GetRefIndex() || s->inUse == 0 || s->l1AmbValid == 0)
                        continue;
                    sat = s->satId;
                    s->ambL1 += 1.0;
                    s->ambWL += c.wideLaneShift;
                    planted = s->ambL1;
                    injectedAt = o.tow;
                }
                return;
            }
            const double after = o.tow - injectedAt;
            const kinra::RtkSatState* s = engine.FindSatState(sat);
            if (after == 2.0)
                plantedGone = s == nullptr || s->l1AmbValid == 0 || s->ambL1 != planted;
            kinra::Vec3 truth;
            if (o.type != kFixType || after > 30.0 || !TruthAt(o.tow, truth))
                return;
            ++fixedAfter;
            const double d = o.position.Minus(truth).Norm();
            worstAfter = std::max(worstAfter, d);
            if (after >= 2.0)
                worstSettled = std::max(worstSettled, d);
        };
        Replay(rover, base, sim->nav, GetParam().dynamics, true, hook);
        ASSERT_GT(injectedAt, 0.0) << "no fixed satellite to plant the wrong integer on";
        std::printf("%s, %s: satellite %d at %.0f; worst fix %.3f m after, %.3f m from the second epoch on\n",
                    GetParam().name, c.name, sat, injectedAt, worstAfter, worstSettled);
        EXPECT_TRUE(plantedGone) << "the wrong integer of satellite " << sat << " outlived two epochs";
        EXPECT_GT(fixedAfter, 20) << "the fix goes on with the other satellites";
        EXPECT_LT(worstAfter, 0.02);
        EXPECT_LT(worstSettled, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Spirent, FixChecksReplay,
                         ::testing::Values(Rover{"dynamic", nullptr, -1},
                                           Rover{"static 2 km", "Rover-static-2km-east_MO_Spirent.obs",
                                                 kStaticDynamics}),
                         [](const ::testing::TestParamInfo<Rover>& info) {
                             return std::string(info.param.file == nullptr ? "DynamicRover" : "Static2kmRover");
                         });

}  // namespace
