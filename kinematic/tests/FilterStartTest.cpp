// Where the float filter of a kinematic run starts. The simulated dynamic
// rover (GPS, no atmosphere, no code noise) is replayed through the
// library's entry points with the receiver's own position in its messages
// off the truth by a given offset, as a receiver's single point position
// is. That position seeds the step position, from which the filter starts;
// the epoch's checked code position (differenced with the base) refutes any
// offset beyond its own sigma, and the filter must start there instead:
// every result from the first lies at the truth whatever the receiver
// reported, and the run fixes within its first seconds.
#include "Kinradll.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kStartFixType = 4;
const kinra::Vec3 kStartBasePosition{4157177.06580187, 671230.476590636, 4774767.03105544};
// The first seconds of the run: the start and its first fixes.
constexpr double kStartRunSeconds = 12.0;
// A float of noise-free codes lies this close to the truth (m).
constexpr double kStartFloatWithinM = 0.1;
constexpr double kStartFixWithinM = 0.02;
// The run's start before its first fix (the filter's start, the ionosphere
// model's first fit, the confirming second fix): no later than this epoch.
constexpr int kStartLatestFirstFix = 5;

struct StartReceiverOffset {
    const char* name;
    kinra::Vec3 offset;   // the receiver's own position minus the truth, m
};

void PrintTo(const StartReceiverOffset& c, std::ostream* os) { *os << c.name; }

struct StartOutcome {
    double tow = 0.0;
    int type = 0;
    double off = 0.0;   // 3D from the truth, m
};

std::vector<StartOutcome> ReplayWithReceiverOffset(const ktest::SimData& sim, const std::vector<ktest::ObsEpoch>& base,
                            const kinra::Vec3& offset)
{
    CKinradll kinra;
    for (kinra::BroadcastEphemeris e : sim.nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    ktest::RoverEncoder roverEncoder;
    roverEncoder.systemStatus = {4, 4, 0, 4};
    ktest::BaseEncoder baseEncoder(kStartBasePosition);
    std::vector<char> log(1 << 18);
    std::vector<StartOutcome> out;
    size_t b = 0;
    const double start = sim.epochs.front().tow;
    for (const ktest::ObsEpoch& e : sim.epochs) {
        if (e.tow > start + kStartRunSeconds)
            break;
        const auto truth = sim.truth.find(static_cast<int>(std::lround(e.tow)));
        if (truth == sim.truth.end())
            continue;
        while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
            std::vector<uint8_t> frame = baseEncoder.Frame(base[b], ktest::kWeek);
            kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log.data(), static_cast<int>(log.size()));
            ++b;
        }
        const kinra::Vec3 own{truth->second.x + offset.x, truth->second.y + offset.y, truth->second.z + offset.z};
        std::vector<uint8_t> frame = roverEncoder.Frame(e, own);
        kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log.data(), static_cast<int>(log.size()));
        if (step->epochReady == 0)
            continue;
        kinra.AddOneStep(step, result, log.data(), static_cast<int>(log.size()));
        const kinra::Vec3 p{result->positionM[0], result->positionM[1], result->positionM[2]};
        out.push_back({e.tow, result->solutionType, p.Minus(truth->second).Norm()});
    }
    return out;
}

class FilterStart : public ::testing::TestWithParam<StartReceiverOffset> {};

TEST_P(FilterStart, TheFirstFloatsLieAtTheCodePositionWhateverTheReceiverReported)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    const std::vector<ktest::ObsEpoch> base =
        ktest::ReadGpsObs(vtest::TestDataFile(std::string(ktest::kSpirentSet) + "Base-static_MO_Spirent.obs"));
    const std::vector<StartOutcome> out = ReplayWithReceiverOffset(*sim, base, GetParam().offset);
    ASSERT_GE(out.size(), 10u);
    int firstFix = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        const StartOutcome& o = out[i];
        std::printf("%s: %.0f type %d, %.3f m off\n", GetParam().name, o.tow, o.type, o.off);
        ASSERT_NE(o.type, 0) << "no solution at " << o.tow;
        if (o.type == kStartFixType) {
            if (firstFix < 0)
                firstFix = static_cast<int>(i);
            EXPECT_LT(o.off, kStartFixWithinM) << "fixed epoch " << o.tow;
        } else {
            EXPECT_LT(o.off, kStartFloatWithinM) << "epoch " << o.tow << " of type " << o.type;
        }
    }
    EXPECT_GE(firstFix, 0) << "no fix in the run's first seconds";
    EXPECT_LE(firstFix, kStartLatestFirstFix);
}

INSTANTIATE_TEST_SUITE_P(
    ReceiverPositions, FilterStart,
    ::testing::Values(StartReceiverOffset{"at the truth", kinra::Vec3{0.0, 0.0, 0.0}},
                      StartReceiverOffset{"6 m off in X", kinra::Vec3{6.0, 0.0, 0.0}},
                      StartReceiverOffset{"8 m off in Z", kinra::Vec3{0.0, 0.0, -8.0}},
                      StartReceiverOffset{"10 m off along all axes", kinra::Vec3{-5.8, 5.8, 5.8}},
                      StartReceiverOffset{"40 m off", kinra::Vec3{23.0, -23.0, 23.0}}),
    [](const ::testing::TestParamInfo<StartReceiverOffset>& info) {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

}  // namespace
