// Our road against a peer tool's run, both as whole processes: alternating
// pairs (ours, then the peer's) so that the load of a shared machine falls
// on both alike, with the medians and the median of the per-pair ratios of
// wall time, processor time and peak memory as benchmark counters.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace benchpeer {

/// One program run: its argument vector and the variables added to this
/// process's environment.
struct Command {
    std::vector<std::string> args;
    std::vector<std::string> env;
};

/// What one run of a set of commands cost: wall and processor time (ms,
/// summed over the commands) and peak resident memory (MB, the largest).
struct RunCost {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double peakMb = 0.0;
};

/// Runs the commands one after the other under GNU time (a process
/// spawned straight from this one would carry this one's peak memory
/// through its exec); false when one could not run or did not exit with 0.
bool Measure(const std::vector<Command>& commands, RunCost& cost);

/// True in the process that Compare starts for our side: it runs the road
/// once and leaves with std::_Exit.
bool IsOnceRun();

/// This program again, running only `benchmarkName` once (see IsOnceRun).
Command OnceRunOfThisProgram(const std::string& benchmarkName);

/// True when GNU time is installed and `peer` is an executable.
bool CanCompare(const std::string& peer);

/// Alternates `pairs` runs of ours and of the peer's (VESTREL_BENCH_PAIRS
/// overrides, at least 1) and sets the counters ours_ms, peer_ms,
/// time_ratio, ours_cpu_ms, peer_cpu_ms, cpu_ratio, ours_peak_MB,
/// peer_peak_MB and peak_ratio (medians; the ratios are ours over the
/// peer's). `prepare` runs before every run of either side. Leaves an error
/// on the state when a run fails.
void Compare(benchmark::State& state, const std::vector<Command>& ours, const std::vector<Command>& peer,
             void (*prepare)() = nullptr, int pairs = 5);

}  // namespace benchpeer
