// The range rates the single point positioning gives each satellite of an
// epoch (the laying of base data between base epochs bends each range on
// them) run on smoothly where a satellite's broadcast record hands over to
// the next: at 08:25:00 on the 1.2 m pair's base, Galileo E04's next
// record takes over, and the rate taken over the following tenth of a
// second from both records' orbits (decimetres apart) was 0.93 m/s off;
// laid from it, E04's carrier lay 1.2 m off over the base's last 10 s, and
// the fixes there up to 124 mm off the static vector.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "model/Epoch.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "processing/BlProcessConfig.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"

namespace base_range_rates {

class Settings : public SolveSettings {
public:
    explicit Settings(const CBlProcessConfig& s) : m_settings(s) {}
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override { m_settings.FillSolveInfo(*info, kind == 1); }

private:
    const CBlProcessConfig& m_settings;
};

TEST(BaseRangeRate, RunsOnWhereABroadcastRecordHandsOver) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "base.obs");
    CObsFile base;
    ASSERT_TRUE(ptest::OpenPairFile(base, "base.obs"));
    base.LoadEphemerides(false, nullptr);
    CBlProcessConfig config;
    const Settings settings(config);
    CStaticSolverWrapper solver;
    base.OpenSolverRun(settings, &solver);
    // satellite -> second of the run -> range rate of the first carrier
    std::map<int, std::map<int, double>> rates;
    auto epoch = std::make_unique<CEpoch>();
    int second = 0;
    for (bool ok = base.ReadFirstEpoch(epoch.get()); ok; ok = base.ReadNextEpoch(epoch.get()), ++second) {
        if (second < 280) continue;
        tag_SinglePosition single{};
        XYZ approx = base.GetXyz();
        ASSERT_GT(base.PositionEpoch(epoch.get(), &single, approx, &solver), 0) << second;
        const tag_StaticEpoch& e = epoch->Record();
        for (int i = 0; i < e.satCount; ++i)
            if (e.modelValue[0][i] != 0.0) rates[e.satIndex[i]][second] = e.modelValue[0][i];
    }
    base.CloseSolverRun(&solver);
    ASSERT_TRUE(rates.count(74));   // E04
    int checked = 0;
    for (const auto& [sat, bySecond] : rates)
        for (const auto& [s, v] : bySecond) {
            if (!bySecond.count(s - 1) || !bySecond.count(s - 2)) continue;
            // A range's rate changes by its acceleration, at most 0.2 m/s a
            // second, and that by millimetres a second from second to second.
            EXPECT_LT(std::fabs(v - 2.0 * bySecond.at(s - 1) + bySecond.at(s - 2)), 0.005)
                << "satellite " << sat << " at second " << s;
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

}  // namespace base_range_rates
