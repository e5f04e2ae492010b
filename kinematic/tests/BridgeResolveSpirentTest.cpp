// The bridge's re-solve route across a gap cut into the simulated Spirent
// dynamic rover: the epoch before the gap is saved, the epoch after it is
// matched, and the chained extra-wide-lane, wide-lane and L1 re-solves must
// put the rover within 2 cm of the simulator's truth.
//
// The bridge entries are built the way engine A's satellite states present
// them: rover-minus-base single differences of carrier (cycles) and code
// (m) on three frequencies, with the range difference and line of sight
// from the broadcast orbits at the rover.
#include "RtkContext.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "ambiguity/BridgeSolver.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kinra::BridgeSatReading;
using kinra::Vec3;

struct Signals {
    bool has[3] = {};
    double code[3] = {};
    double phase[3] = {};
    double snr[3] = {};
};
using Epoch = std::map<int, Signals>;  // satellite index -> signals

// GPS L1/L2/L5 and Galileo E1/E5b/E5a (the solver's frequency order).
const std::map<char, std::vector<std::string>> kBands = {
    {'G', {"1C", "2X", "5I"}},
    {'E', {"1C", "7I", "5I"}},
};

// Epochs of a RINEX 3 observation file by whole second of week.
std::map<int, Epoch> ReadEpochs(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::map<char, std::vector<std::string>> types;
    char current = 0;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
        if (line.find("SYS / # / OBS TYPES") == std::string::npos)
            continue;
        if (line[0] != ' ')
            current = line[0];
        std::istringstream s(line.substr(7, 53));
        std::string t;
        while (s >> t)
            types[current].push_back(t);
    }
    std::map<int, Epoch> epochs;
    Epoch* epoch = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0) {
            std::istringstream head(line.substr(2));
            int y, mo, d, h, mi;
            double sec;
            head >> y >> mo >> d >> h >> mi >> sec;
            const int tow = static_cast<int>(std::lround((d - 8) * 86400.0 + h * 3600.0 + mi * 60.0 + sec));
            epoch = &epochs[tow];
            continue;
        }
        const auto bands = kBands.find(line.empty() ? ' ' : line[0]);
        if (epoch == nullptr || bands == kBands.end())
            continue;
        const int prn = std::stoi(line.substr(1, 2));
        const int index = line[0] == 'G' ? prn : 70 + prn;
        const std::vector<std::string>& names = types[line[0]];
        auto field = [&](const std::string& name) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] != name)
                    continue;
                const size_t at = 3 + 16 * i;
                if (line.size() <= at)
                    return 0.0;
                const std::string text = line.substr(at, 14);
                return text.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(text);
            }
            return 0.0;
        };
        Signals s;
        for (int k = 0; k < 3; ++k) {
            const std::string& b = bands->second[k];
            s.code[k] = field("C" + b);
            s.phase[k] = field("L" + b);
            s.snr[k] = field("S" + b);
            s.has[k] = s.code[k] != 0.0 && s.phase[k] != 0.0;
        }
        (*epoch)[index] = s;
    }
    return epochs;
}

// The satellites as engine A would hand them to the bridge at one epoch.
class SingleDifferenceSource : public kinra::IBridgeSatSource {
public:
    bool ReadSat(int sat, double /*t*/, BridgeSatReading& out) const override
    {
        const auto it = sats.find(sat);
        if (it == sats.end())
            return false;
        out = it->second;
        return true;
    }
    int CountDDSats() const override { return 0; }
    bool DDSatAt(int, int&, int&) const override { return false; }
    void ClearL1Fixed(int sat) override { sats[sat].fixed[kinra::kKindL1] = 0; }

    std::map<int, BridgeSatReading> sats;
};

constexpr int kPlan[2][3] = {{1575420000, 1227600000, 1176450000}, {1575420000, 1207140000, 1176450000}};
constexpr Vec3 kBase{4157177.06580187, 671230.476590636, 4774767.03105544};

class BridgeResolveSpirent : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string set = ktest::kSpirentSet;
        const auto rover = vtest::TestDataFile(set + "Rover-dynamic_MO_Spirent.obs");
        const auto base = vtest::TestDataFile(set + "Base-static_MO_Spirent.obs");
        VTEST_REQUIRE_DATA(rover);
        VTEST_REQUIRE_DATA(base);
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << set;
        ktest::LoadEphemerides(ctx, *sim);
        for (const kinra::BroadcastEphemeris& e :
             ktest::ReadNav(vtest::TestDataFile(set + "RINEX_EN_Spirent.23L"), 18).broadcast)
            ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e));
        roverEpochs = ReadEpochs(rover);
        baseEpochs = ReadEpochs(base);
        for (int sat = 1; sat <= 37; ++sat)
            bridge.SetCarriers(sat, kPlan[0][0], kPlan[0][1], kPlan[0][2]);
        for (int sat = 71; sat <= 106; ++sat)
            bridge.SetCarriers(sat, kPlan[1][0], kPlan[1][1], kPlan[1][2]);
        bridge.SetSatSource(&source);
    }

    Vec3 Truth(int tow) const { return sim->truth.at(tow); }

    // The simulated receivers share one clock; real ones drift apart, and
    // a single difference of a few metres would read as a missing code.
    static double ClockOffset(int tow) { return 1234.5 + 0.2 * (tow - 36000); }

    // Whole cycles a satellite loses on frequency k while the rover is out
    // of lock.
    static int Slip(int sat, int k)
    {
        static constexpr int kSlips[5][3] = {{3, 2, 1}, {-4, -1, 2}, {0, 0, 0}, {7, 5, -3}, {-2, 3, 3}};
        return kSlips[sat % 5][k];
    }

    // Fills the source with epoch tow seen from the rover at `at`, the
    // held L1 and wide-lane values as engine A would have fixed them.
    std::vector<uint8_t> Present(int tow, const Vec3& at, bool slipped = false)
    {
        source.sats.clear();
        std::vector<uint8_t> list;
        const Epoch& r = roverEpochs.at(tow);
        const Epoch& b = baseEpochs.at(tow);
        kinra::EphemerisStore& store = ctx.GetEphemerisStore();
        for (const auto& [sat, rs] : r) {
            const auto bs = b.find(sat);
            if (bs == b.end())
                continue;
            Vec3 losRover;
            Vec3 losBase;
            double rangeRover = 0.0;
            double rangeBase = 0.0;
            if (!store.ComputeSatPosition(sat, at, tow, 0.0, losRover, rangeRover) ||
                !store.ComputeSatPosition(sat, kBase, tow, 0.0, losBase, rangeBase))
                continue;
            const int plan = kinra::SatSystemOf(sat) == 0 ? 0 : 1;
            BridgeSatReading s;
            for (int k = 0; k < 3; ++k) {
                if (!rs.has[k] || !bs->second.has[k])
                    continue;
                s.valid[k] = 1;
                s.carrier[k] = rs.phase[k] - bs->second.phase[k] + ClockOffset(tow) * kPlan[plan][k] / 299792458.0;
                s.code[k] = rs.code[k] - bs->second.code[k] + ClockOffset(tow);
                if (slipped)
                    s.carrier[k] += Slip(sat, k);
                s.signal[k] = static_cast<uint8_t>(rs.snr[k]);
            }
            if (!s.valid[0])
                continue;
            s.range = rangeRover - rangeBase;
            s.lineOfSight[0] = losRover.x;
            s.lineOfSight[1] = losRover.y;
            s.lineOfSight[2] = losRover.z;
            s.weight = 1.0;
            s.status[0] = 3;
            s.status[1] = 2;
            s.stateWords[0] = 45;
            s.fixed[kinra::kKindEwl] = s.fixed[kinra::kKindWl] = s.fixed[kinra::kKindL1] = 1;
            s.l1Value = s.carrier[0] - s.range * kPlan[plan][0] / 299792458.0;
            s.wlValue = (s.carrier[0] - s.carrier[1]) - s.range * (kPlan[plan][0] - kPlan[plan][1]) / 299792458.0;
            source.sats[sat] = s;
            list.push_back(static_cast<uint8_t>(sat));
        }
        return list;
    }

    static tag_StepModel Step(int tow, const Vec3& p)
    {
        tag_StepModel s;
        std::memset(&s, 0, sizeof s);
        s.epochTimeS = tow;
        s.roverApproxPosM[0] = p.x;
        s.roverApproxPosM[1] = p.y;
        s.roverApproxPosM[2] = p.z;
        s.stepMode = 0;
        s.floatSigmaM = 0.1f;
        s.stepSigmaM = 0.01;
        s.stepCountA = 7;
        s.stepCountB = 1;
        return s;
    }

    // Saves tow0 at the truth and matches tow1 at an approximate position.
    int Bridge(int tow0, int tow1, const Vec3& approx)
    {
        std::vector<uint8_t> saved = Present(tow0, Truth(tow0));
        for (int i = 0; i < 4; ++i)
            bridge.SaveEpoch(static_cast<int>(saved.size()), saved.data(), Step(tow0, Truth(tow0)), kBase);
        std::vector<uint8_t> now = Present(tow1, approx, true);
        return bridge.MatchEpoch(0, static_cast<int>(now.size()), now.data(), Step(tow1, approx), 0, approx);
    }

    const ktest::SimData* sim = nullptr;
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::CBridgeSolver& bridge = ctx.Bridge();
    SingleDifferenceSource source;
    std::map<int, Epoch> roverEpochs;
    std::map<int, Epoch> baseEpochs;
    char text[16384] = {};
};

TEST_F(BridgeResolveSpirent, GapIsBridgedWithinTwoCentimetres)
{
    struct Gap {
        int before;
        int after;
        Vec3 approxError;  // of the position the step hands over after the gap
    };
    const Gap gaps[] = {
        {36060, 36075, {0.6, -0.4, 0.3}},
        {36200, 36230, {-0.8, 0.5, -0.2}},
        {36400, 36410, {0.3, 0.3, -0.7}},
    };
    for (const Gap& g : gaps) {
        SCOPED_TRACE(g.before);
        bridge.Reset(&ctx);
        bridge.SetSatSource(&source);
        bridge.AttachLog(text, sizeof text);
        const Vec3 truth = Truth(g.after);
        const Vec3 approx{truth.x + g.approxError.x, truth.y + g.approxError.y, truth.z + g.approxError.z};
        ASSERT_GT(Bridge(g.before, g.after, approx), 6);
        const int kind = bridge.FixByResolves(0);
        SCOPED_TRACE(text);
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(bridge.GetState(), 4);
        EXPECT_LT(bridge.GetSolvePosition().Minus(truth).Norm(), 0.02);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle LE:"), nullptr);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle LW:"), nullptr);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle L1:"), nullptr);
        EXPECT_NE(std::strstr(text, "Bridge Fixed!\n"), nullptr);
        // The cycles lost in the gap come back as the bridged L1 integers,
        // each against its system's reference.
        const kinra::BridgeEpochSlot& d = bridge.SlotD();
        int checked = 0;
        for (int i = 0; i < d.count; ++i) {
            for (int j = 0; j < d.count; ++j) {
                const kinra::BridgeSatEntry& a = d.entries[i];
                const kinra::BridgeSatEntry& b = d.entries[j];
                if (i == j || !a.bridged[kinra::kKindL1] || !b.bridged[kinra::kKindL1] ||
                    kinra::SatSystemOf(a.satellite) != kinra::SatSystemOf(b.satellite))
                    continue;
                EXPECT_EQ(a.bridgedIntegers[kinra::kKindL1] - b.bridgedIntegers[kinra::kKindL1],
                          Slip(a.satellite, 0) - Slip(b.satellite, 0))
                    << int(a.satellite) << " against " << int(b.satellite);
                ++checked;
            }
        }
        EXPECT_GT(checked, 50);
    }
}

}  // namespace
