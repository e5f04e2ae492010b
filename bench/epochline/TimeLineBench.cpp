// The time line rule over a day at 1 Hz and an hour at 50 Hz, whole and
// damaged (a third dated two hours ahead, an hour's body written twice),
// damaged with the epochs a receiver misses, and with its second half
// undated by a receiver's clock reset.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "epochline/TimeLine.h"

namespace {

constexpr double kStartS = 2024 * epochline::kWeekS + 3 * 86400.0;

std::vector<double> Steady(size_t count, double stepS) {
    std::vector<double> t(count);
    for (size_t i = 0; i < count; ++i) t[i] = kStartS + stepS * static_cast<double>(i);
    return t;
}

std::vector<double> Damaged(std::vector<double> t) {
    const size_t third = t.size() / 3;
    for (size_t i = third; i < 2 * third; ++i) t[i] += 7200.0;
    t.insert(t.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 24));
    return t;
}

// One epoch in every hundred missed, and those just before and after the
// third dated two hours ahead.
std::vector<double> DamagedWithMissedEpochs(size_t count, double stepS) {
    const std::vector<double> damaged = Damaged(Steady(count, stepS));
    const size_t third = count / 3;
    std::vector<double> t;
    for (size_t i = 0; i < damaged.size(); ++i)
        if (i % 100 != 99 && i != third - 1 && i != 2 * third) t.push_back(damaged[i]);
    return t;
}

// Its second half dated in GPS week 0 from 00:00 on, as a receiver whose
// clock reset at its middle dates it.
std::vector<double> ResetHalfway(std::vector<double> t) {
    const size_t half = t.size() / 2;
    const double resetS = t[half];
    for (size_t i = half; i < t.size(); ++i) t[i] -= resetS;
    return t;
}

void Run(benchmark::State& state, const std::vector<double>& times,
         std::vector<bool> (*onLine)(std::span<const double>) = epochline::OnTimeLine) {
    for (auto _ : state) benchmark::DoNotOptimize(onLine(times));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * times.size()));
}

void BM_TimeLineDayAt1Hz(benchmark::State& state) { Run(state, Steady(86400, 1.0)); }
BENCHMARK(BM_TimeLineDayAt1Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineHourAt50Hz(benchmark::State& state) { Run(state, Steady(180000, 0.02)); }
BENCHMARK(BM_TimeLineHourAt50Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineDamagedDayAt1Hz(benchmark::State& state) { Run(state, Damaged(Steady(86400, 1.0))); }
BENCHMARK(BM_TimeLineDamagedDayAt1Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineDamagedHourAt50Hz(benchmark::State& state) { Run(state, Damaged(Steady(180000, 0.02))); }
BENCHMARK(BM_TimeLineDamagedHourAt50Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineMissedEpochsDayAt1Hz(benchmark::State& state) { Run(state, DamagedWithMissedEpochs(86400, 1.0)); }
BENCHMARK(BM_TimeLineMissedEpochsDayAt1Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineMissedEpochsHourAt50Hz(benchmark::State& state) { Run(state, DamagedWithMissedEpochs(180000, 0.02)); }
BENCHMARK(BM_TimeLineMissedEpochsHourAt50Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineResetHalfwayDayAt1Hz(benchmark::State& state) {
    Run(state, ResetHalfway(Steady(86400, 1.0)), epochline::OnTimeLineOfOwnWeeks);
}
BENCHMARK(BM_TimeLineResetHalfwayDayAt1Hz)->Unit(benchmark::kMillisecond);

void BM_TimeLineResetHalfwayHourAt50Hz(benchmark::State& state) {
    Run(state, ResetHalfway(Steady(180000, 0.02)), epochline::OnTimeLineOfOwnWeeks);
}
BENCHMARK(BM_TimeLineResetHalfwayHourAt50Hz)->Unit(benchmark::kMillisecond);

}  // namespace
