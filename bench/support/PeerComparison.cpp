#include "bench/support/PeerComparison.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace benchpeer {
namespace {

constexpr const char* kOnceVariable = "VESTREL_BENCH_ONCE";
constexpr const char* kGnuTime = "/usr/bin/time";

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One command under GNU time: wall time here, processor time from the
// rusage of GNU time and its reaped child (microseconds, unlike GNU time's
// own figures), peak memory as GNU time reports it for the child alone.
bool MeasureOne(const Command& command, RunCost& cost) {
    // Only the pipe's write end reaches the child, as its descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all{kGnuTime, "-f", "%M", "-o", "/dev/fd/3"};
    all.insert(all.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(command.env);
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(fds[0]);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double kb = 0.0;
    if (std::sscanf(out.c_str(), "%lf", &kb) != 1) return false;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    cost.wallMs += wall;
    cost.cpuMs += ms(usage.ru_utime) + ms(usage.ru_stime);
    cost.peakMb = std::max(cost.peakMb, kb / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && kb > 0.0;
}

}  // namespace

bool Measure(const std::vector<Command>& commands, RunCost& cost) {
    cost = RunCost{};
    for (const Command& c : commands)
        if (!MeasureOne(c, cost)) return false;
    return true;
}

bool IsOnceRun() {
    const char* once = std::getenv(kOnceVariable);
    return once && *once;
}

Command OnceRunOfThisProgram(const std::string& benchmarkName) {
    return {{std::filesystem::read_symlink("/proc/self/exe").string(), "--benchmark_filter=^" + benchmarkName + "$"},
            {std::string(kOnceVariable) + "=1"}};
}

bool CanCompare(const std::string& peer) { return access(kGnuTime, X_OK) == 0 && access(peer.c_str(), X_OK) == 0; }

void Compare(benchmark::State& state, const std::vector<Command>& ours, const std::vector<Command>& peer,
             void (*prepare)(), int pairs) {
    if (const char* text = std::getenv("VESTREL_BENCH_PAIRS"); text && std::atoi(text) > 0) pairs = std::atoi(text);
    std::vector<double> ourWall, peerWall, wallRatio, ourCpu, peerCpu, cpuRatio, ourPeak, peerPeak, peakRatio;
    for (int i = 0; i < pairs; ++i) {
        RunCost a, b;
        if (prepare) prepare();
        const bool oursRan = Measure(ours, a);
        if (prepare) prepare();
        if (!oursRan || !Measure(peer, b)) {
            state.SkipWithError(oursRan ? "the peer's run failed" : "our run failed");
            return;
        }
        ourWall.push_back(a.wallMs);
        peerWall.push_back(b.wallMs);
        wallRatio.push_back(a.wallMs / b.wallMs);
        ourCpu.push_back(a.cpuMs);
        peerCpu.push_back(b.cpuMs);
        cpuRatio.push_back(b.cpuMs > 0.0 ? a.cpuMs / b.cpuMs : 0.0);
        ourPeak.push_back(a.peakMb);
        peerPeak.push_back(b.peakMb);
        peakRatio.push_back(a.peakMb / b.peakMb);
    }
    state.counters["ours_ms"] = Median(ourWall);
    state.counters["peer_ms"] = Median(peerWall);
    state.counters["time_ratio"] = Median(wallRatio);
    state.counters["ours_cpu_ms"] = Median(ourCpu);
    state.counters["peer_cpu_ms"] = Median(peerCpu);
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["ours_peak_MB"] = Median(ourPeak);
    state.counters["peer_peak_MB"] = Median(peerPeak);
    state.counters["peak_ratio"] = Median(peakRatio);
}

}  // namespace benchpeer
