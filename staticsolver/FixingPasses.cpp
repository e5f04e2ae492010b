// The two ambiguity fixing passes that end a baseline solution: the
// wide-lane pass settles the wide-lane integers of the arcs, the final pass
// iterates the float solution, searches the carrier integers and iterates
// again with them held, leaving the result rows, residuals and report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "AmbiguityBook.h"
#include "FixTrust.h"
#include "FloatSolution.h"
#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kGroups = 4;
constexpr int kWorkSlots = 600;
constexpr int kErrWideLaneIteration = -1002;
constexpr int kErrFinalIteration = -1003;
constexpr int kMinArcs = 3;
constexpr int kFloatIterations = 10;
constexpr int kFixedIterations = 18;
constexpr double kStartSigma = 9.0;
constexpr double kRatioThreshold = 2.0;
constexpr double kRoundingBaselineM = 2'000'000.0;
constexpr double kLongBaselineM = 3000.0;
constexpr int kStatusWideLane = 30601;
constexpr int kStatusFloat = 30600;
constexpr int kStatusFixed = 30700;
constexpr int kMessageProgress = 50300;
constexpr int kNotifyText = 1;   // callback kind of a line for the solver's log
constexpr int kTypeFloat = 3;
constexpr int kTypeFixed = 5;
constexpr int kModeWideLane = 6;

double Spread(const double a[3], const double b[3])
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

double Distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// Rejected over accepted observations in percent, truncated; a share that
/// cannot be formed counts as all rejected rather than as a number out of range.
int RejectedPercent(int accepted, int rejected)
{
    if (accepted <= 0) return 100;
    const float share = float(rejected) / float(accepted) * 100.0f;
    return int(share);
}

/// What one float iteration leaves for the pass.
struct FloatState {
    double sigma = kStartSigma;
    int accepted = 0;
    int rejected = 0;
    int leading = 3;
    MATRIX normal;
    MATRIX inverse;      // of the last solved iteration
    VECTOR rhs;
};

}  // namespace

int XVectorSolve::CountUsableArcs()
{
    int usable = 0;
    for (int g = 0; g < kGroups; ++g) usable += groups[g].PruneArcs(true, *this, 0);
    return usable;
}

void XVectorSolve::RebuildResiduals()
{
    // The equation builders leave their marks in the entries but not the
    // span they cover; without it the records would ignore every mark.
    for (int g = 0; g < kGroups; ++g)
        for (const auto& arc : groups[g].arcs) {
            arc->ring.markStart = arc->ring.markEnd = -1;
            for (int e = arc->firstEpoch; e <= arc->lastEpoch; ++e) {
                const tag_ObsEntry* entry = arc->ring.At(e);
                if (!entry || (entry->mark[0] == 0 && entry->mark[1] == 0 && entry->mark[2] == 0)) continue;
                if (arc->ring.markStart < 0) arc->ring.markStart = e;
                arc->ring.markEnd = e;
            }
        }
    residuals.clear();
    for (int g = 0; g < kGroups; ++g) groups[g].AddResidualRecords(*this, solutionEpochs, *this);
}

void SatelliteGroup::ApplyWideLane(XVectorSolve& solver, const double* wideLane)
{
    for (size_t i = 0; i < arcs.size(); ++i) {
        CDimension& arc = *arcs[i];
        if (arc.disabled) continue;
        CarrierTriple f{};
        if (!solver.carriers.CarrierOf(arc.sat, f) || f.f1Hz == f.f2Hz) continue;
        for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
            tag_ObsEntry* entry = arc.ring.At(e);
            if (!entry) continue;
            constexpr uint8_t kBoth = kCode0 | kPhase0 | kCode1 | kPhase1;
            if ((entry->flags & kBoth) == kBoth) {
                entry->wideLane = (f.f1Hz * entry->phase[0] - f.f2Hz * entry->phase[1] - f.f2Hz * wideLane[i]) /
                                  (f.f1Hz - f.f2Hz);
                entry->flags = uint8_t(entry->flags | kWideLaneUsable);
            } else {
                entry->flags = uint8_t(entry->flags & ~kWideLaneUsable);
                entry->wideLane = 0.0;
            }
        }
    }
}

namespace {

/// Repeats `iterate` until the rover and sigma settle or ten iterations
/// passed, adding a float row for each solved one. 1 when the loop ended
/// with a solution, 0 when fewer than three arcs are left, `failure` (with
/// the report set) when an iteration fails.
template <typename Iterate>
int FloatLoop(XVectorSolve& s, FloatState& st, int failure, Iterate&& iterate)
{
    st.sigma = kStartSigma;
    s.tropoUnknown = 0.0;
    for (int k = 0; k < kFloatIterations; ++k) {
        const double p0[3] = {s.roverPosition[0], s.roverPosition[1], s.roverPosition[2]};
        const double s0 = st.sigma;
        const int code = iterate(st);
        if (code < 0) {
            s.report.errorValue = st.rejected;
            s.report.errorCode = failure;
            return failure;
        }
        if (code == 1) {
            // An arc left the solution: an earlier inverse no longer matches
            // the ambiguities, so only a later solved iteration may be searched.
            st.inverse = MATRIX();
            if (s.CountUsableArcs() < kMinArcs) return 0;
            continue;
        }
        if (code > 1) continue;
        try {
            st.normal.Inverse(st.inverse);
        } catch (int) {
            // Solved but not invertible a second time: no covariance to report.
            s.report.errorValue = st.rejected;
            s.report.errorCode = failure;
            return failure;
        }
        s.AddResultRow(kTypeFloat, s.baseAntennaHeight, s.roverAntennaHeight, s.basePosition[0], s.basePosition[1],
                       s.basePosition[2], s.roverPosition[0], s.roverPosition[1], s.roverPosition[2], -1.0, st.sigma,
                       k, RejectedPercent(st.accepted, st.rejected), st.inverse);
        if (Spread(s.roverPosition, p0) < 0.01 && std::fabs(st.sigma - s0) < 0.01) break;
    }
    return st.inverse.Rows() >= 3 ? 1 : 0;
}

StationAntennas Antennas(const XVectorSolve& s)
{
    return {{s.basePosition[0], s.basePosition[1], s.basePosition[2]},
            {s.roverPosition[0], s.roverPosition[1], s.roverPosition[2]},
            s.baseAntennaHeight,
            s.roverAntennaHeight};
}

std::vector<int> Satellites(XVectorSolve& s, int n)
{
    std::vector<int> sats(size_t(std::max(n, 0)), 0);
    for (int i = 0; i < n; ++i)
        if (const CDimension* arc = s.ArcAt(i)) sats[size_t(i)] = arc->sat;
    return sats;
}

int TotalArcs(const XVectorSolve& s)
{
    int n = 0;
    for (int g = 0; g < kGroups; ++g) n += s.groups[g].usableCount;
    return n;
}

}  // namespace

bool XVectorSolve::IntegersCarried(double successRate, double ratio)
{
    char text[256];
    if (wideLaneSuccessRate < kFixSuccessLimit) {
        std::snprintf(text, sizeof text,
                      "宽巷模糊度固定成功率 %.4f < %.2f(浮动解精度不足以确定宽巷整周)，基线按浮动解输出",
                      wideLaneSuccessRate, kFixSuccessLimit);
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
        return false;
    }
    if (successRate < kFixSuccessLimit) {
        std::snprintf(text, sizeof text,
                      "模糊度固定成功率 %.4f < %.2f(浮动解精度不足以确定整周)，基线按浮动解输出", successRate,
                      kFixSuccessLimit);
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
        return false;
    }
    if (!(ratio > kRatioThreshold)) {
        std::snprintf(text, sizeof text,
                      "模糊度搜索比率 %.1f 未超过 %.1f(最优整周解与次优解区分不足)，基线按浮动解输出", ratio,
                      kRatioThreshold);
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
        return false;
    }
    return true;
}

bool XVectorSolve::FixTrusted(const FloatFix& floatFix, const double fixedRover[3], bool seriesJudged, double ratio)
{
    char text[256];
    const double departure = FixDeparture(floatFix, fixedRover);
    if (departure > kFixDepartureLimit) {
        std::snprintf(text, sizeof text,
                      "固定解(比率 %.1f)偏离浮动解超出浮动解精度(卡方检验 %.1f > %.2f, 3个自由度, 99.9%%)，基线按浮动解输出",
                      ratio, departure, kFixDepartureLimit);
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
        return false;
    }
    // Rounded wide lanes leave too few satellites for their series to
    // judge by (one redundant observation an epoch on short baselines).
    const bool seriesCounts = seriesJudged && settings.processingMode != kModeTableD;
    if (seriesCounts && rejectedEpochShare > kFixRejectedEpochLimit) {
        std::snprintf(text, sizeof text, "固定解(比率 %.1f)的单历元位置超限比例 %.0f%% > %.0f%%，基线按浮动解输出",
                      ratio, rejectedEpochShare * 100.0, kFixRejectedEpochLimit * 100.0);
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
        return false;
    }
    return true;   // also when there is no covariance to judge by
}

int XVectorSolve::WideLaneFixPass(int* wideLaneDone)
{
    tropoUnknown = 0.0;
    *wideLaneDone = 0;
    wideLaneSuccessRate = 1.0;
    const int mode = settings.processingMode;
    const double length = Distance(roverPosition, basePosition);
    std::vector<double> values(kWorkSlots, 0.0);

    if (mode == kModeTableD || length > kRoundingBaselineM) {
        std::vector<int> usable(kWorkSlots, 0), none(kWorkSlots, 0);
        int n = TotalArcs(*this);
        if (CollectWideLaneIntegers(values.data(), usable.data(), kWorkSlots) != 0) {
            int kept = 0;
            for (int i = 0; i < std::min(n, kWorkSlots); ++i)
                if (usable[size_t(i)] == 1) values[size_t(kept++)] = values[size_t(i)];
            if (CountUsableArcs() < kMinArcs) return 0;
            n = TotalArcs(*this);
            RebuildResiduals();
        }
        StoreWideLaneIntegers(values.data(), none.data(), n);
        int offset = 0;
        for (int g = 0; g < kGroups; ++g) {
            groups[g].ApplyWideLane(*this, values.data() + offset);
            offset += groups[g].usableCount;
        }
        if (CountUsableArcs() < kMinArcs) return 0;
        wideLaneSuccessRate = WideLaneRoundingSuccessRate();
        MATRIX empty;
        empty.Resize(3, 3);
        basalt::RecordSolution(report, 4, n, 0, 0, 0.0, tropoUnknown, Antennas(*this), empty);
        report.statusCode = kStatusWideLane;
        PostProgress(kStatusWideLane, kMessageProgress, &report);
        *wideLaneDone = 1;
        return 1;
    }
    if (mode != kModeWideLane && mode != kModeIonoParam) return 1;

    FloatState st;
    std::vector<int> bias(kWorkSlots, 0);
    const int loop = FloatLoop(*this, st, kErrWideLaneIteration, [&](FloatState& f) {
        return WideLaneIteration(f.accepted, f.sigma, bias.data(), f.leading, f.normal, f.rhs, values.data(),
                                 f.rejected);
    });
    if (loop <= 0) return loop;
    const int n = TotalArcs(*this);
    basalt::RecordSolution(report, 3, n, st.accepted, st.rejected, st.sigma, tropoUnknown, Antennas(*this),
                           st.inverse);
    RebuildResiduals();
    report.statusCode = kStatusWideLane;
    PostProgress(kStatusWideLane, kMessageProgress, &report);

    std::vector<int> excluded(kWorkSlots, 0);
    std::vector<double> best(kWorkSlots, 0.0), second(kWorkSlots, 0.0);
    double ratio = 0.0, unusedBias = 0.0;
    SearchAmbiguities(settings.partialFixing > 0, bias.data(), values.data(), st.inverse, &ratio, &unusedBias,
                      excluded.data(), best.data(), second.data(), st.leading, n);
    const std::vector<int> sats = Satellites(*this, n);
    basalt::RecordAmbiguities(report, kModeTableD, n, sats.data(), values.data(), best.data(), second.data(),
                              excluded.data(), st.leading, st.sigma, st.inverse);
    const double searchedRate = BootstrapSuccessRate(lambda, st.inverse, st.leading, n, excluded.data(),
                                                     AmbiguityVarianceFactor(st.sigma, report.interval));
    if (n > 0) std::copy(best.begin(), best.begin() + n, values.begin());
    StoreWideLaneIntegers(values.data(), excluded.data(), n);
    int offset = 0;
    for (int g = 0; g < kGroups; ++g) {
        groups[g].ApplyWideLane(*this, values.data() + offset);
        offset += groups[g].usableCount;
    }
    if (CountUsableArcs() < kMinArcs) return 0;
    // The iteration weighs a code a hundredth of a phase, so its sigma
    // stands for the wide-lane phases: the float covariance of the wide
    // lanes, made by the codes, can be far too narrow when the codes are
    // poor. The scatter of each arc's Melbourne-Wuebbena values measures
    // the codes as they are.
    wideLaneSuccessRate = std::min(searchedRate, WideLaneRoundingSuccessRate());
    *wideLaneDone = 1;
    if (ratio >= kRatioThreshold) return 1;
    char text[256];
    std::snprintf(text, sizeof text,
                  "宽巷模糊度搜索比率 %.1f 未达到 %.1f(最优宽巷整周解与次优解区分不足)，基线按浮动解输出", ratio,
                  kRatioThreshold);
    Notify(kNotifyText, reinterpret_cast<uintptr_t>(text), 0);
    return 0;
}

int XVectorSolve::FinalFixPass(int wideLaneDone)
{
    tropoUnknown = 0.0;
    settings.longBaselineFlag = 0;
    const int mode = settings.processingMode;
    std::vector<double> values(kWorkSlots, 0.0), iono(kWorkSlots, 0.0);
    std::vector<int> bias(kWorkSlots, 0);

    FloatState st;
    const bool ionoFloat = mode == kModeTwoCarriers || mode == kModeIonoParam;
    const int loop = FloatLoop(*this, st, kErrFinalIteration, [&](FloatState& f) {
        return ionoFloat ? FloatIterationIono(0, f.accepted, f.rejected, f.sigma, bias.data(), f.leading, f.normal,
                                              f.rhs, values.data(), iono.data())
                         : FloatIteration(wideLaneDone, f.accepted, f.rejected, f.sigma, bias.data(), f.leading,
                                          f.normal, f.rhs, values.data());
    });
    if (loop <= 0) return loop;

    const int n = TotalArcs(*this);
    const int np = settings.tropoOption == 2 ? 4 : 3;
    const int leading = ionoFloat ? np + n : np;
    const int count = mode == kModeTwoCarriers ? 2 * n : n;
    basalt::RecordSolution(report, 1, n, st.accepted, st.rejected, st.sigma, tropoUnknown, Antennas(*this),
                           st.inverse);
    RebuildResiduals();
    report.statusCode = kStatusFloat;
    PostProgress(kStatusFloat, kMessageProgress, &report);

    std::vector<int> excluded(kWorkSlots, 0);
    std::vector<double> best(kWorkSlots, 0.0), second(kWorkSlots, 0.0);
    double ratio = 0.0, searchBias = 0.0;
    SearchAmbiguities(settings.partialFixing > 0, bias.data(), values.data(), st.inverse, &ratio, &searchBias,
                      excluded.data(), best.data(), second.data(), leading, n);
    const std::vector<int> sats = Satellites(*this, n);
    basalt::RecordAmbiguities(report, mode, n, sats.data(), values.data(), best.data(), second.data(),
                              excluded.data(), leading, st.sigma, st.inverse);
    // What the fixed solution is judged against, and the float's ionosphere
    // by arc: the pruning below moves the arcs' positions.
    // Two carriers count as one only on the short baselines fast static is
    // for; beyond them each carrier's integers stand on their own.
    const int carriers = ionoFloat && IsFastStaticLength(baselineLength) ? 2 : 1;
    const FloatFix floatFix = KeepFloat(roverPosition, st.inverse, st.sigma, report.interval, carriers);
    // A float of one observable per satellite (one carrier, or the narrow
    // lane of the ionosphere-free combination, 11 cm apart and carrying
    // each carrier's multipath about three times over) tells its integers
    // apart only through the satellites' motion over the session, and
    // multipath repeats along that motion from epoch to epoch: what
    // repeats, not the scatter, decides them, so their float is widened
    // in full. Two carriers with their ionosphere tell part of theirs
    // apart in every epoch.
    const bool motionOnly = !ionoFloat;
    const double successRate =
        BootstrapSuccessRate(lambda, st.inverse, leading, count, excluded.data(),
                             motionOnly ? FloatVarianceFactor(st.sigma, report.interval)
                                        : AmbiguityVarianceFactor(st.sigma, report.interval));
    // A vector reported float keeps its float residuals.
    std::vector<tag_ServerResidual> floatResiduals;
    floatResiduals.reserve(residuals.size());
    for (const auto& record : residuals) floatResiduals.push_back(*record);
    std::vector<std::pair<const CDimension*, double>> floatIono;
    for (int i = 0; i < n; ++i)
        if (const CDimension* arc = ArcAt(i)) floatIono.emplace_back(arc, iono[size_t(i)]);
    if (count > 0) std::copy(best.begin(), best.begin() + count, values.begin());
    StoreFixedAmbiguities(mode, values.data(), excluded.data(), n);
    if (CountUsableArcs() < kMinArcs) return 0;
    settings.longBaselineFlag = Distance(roverPosition, basePosition) > kLongBaselineM ? 1 : 0;

    // The fixed iteration counts a delay with the opposite sign of the
    // float's (it adds to the phase range where the float subtracts).
    std::vector<double> ionoPrior(kWorkSlots, 0.0);
    for (int i = 0; i < kWorkSlots; ++i) {
        const CDimension* arc = ArcAt(i);
        if (!arc) break;
        for (const auto& [floatArc, value] : floatIono)
            if (floatArc == arc) ionoPrior[size_t(i)] = -value;
    }
    iono = ionoPrior;
    tropoUnknown = 0.0;
    double sigma = kStartSigma;
    double biasValue = searchBias;
    int accepted = 0, rejected = 0;
    // A vector reported float, its integers refused or never told apart by
    // the search, is the float solution as it was left: its row (without a
    // ratio, which the program's acceptance of vectors would read),
    // rover, residuals, and no fixed summary or per-epoch series.
    const auto restoreFloat = [&] {
        std::copy(floatFix.rover, floatFix.rover + 3, roverPosition);
        residuals.clear();
        for (const tag_ServerResidual& record : floatResiduals)
            residuals.push_back(std::make_unique<tag_ServerResidual>(record));
        positions.clear();
        acceptedEpochs = rejectedEpochs = 0;
        rejectedEpochShare = 1.0;
        report.seriesAccepted = report.seriesRejected = 0;
    };
    const auto endAsFloat = [&] {
        restoreFloat();
        report.statusCode = kStatusFixed;
        PostProgress(kStatusFixed, kMessageProgress, &report);
        return 1;
    };
    if (!IntegersCarried(successRate, ratio)) return endAsFloat();
    // Rows of one type replace each other: only the last solved
    // iteration's row would stay, so it is written once, after the fixed
    // solution has been judged against the float one.
    struct SolvedIteration {
        int k = -1;
        double rover[3] = {};
        double sigma = 0.0;
        int accepted = 0, rejected = 0;
        MATRIX inverse;
    } last;
    // `seriesJudged`: the position series of the fixed solution is in.
    // False when the fix was refused: the float row stands.
    const auto writeFixedRow = [&](bool seriesJudged) {
        if (last.k < 0) return true;
        if (!FixTrusted(floatFix, last.rover, seriesJudged, ratio)) return false;
        AddResultRow(kTypeFixed, baseAntennaHeight, roverAntennaHeight, basePosition[0], basePosition[1],
                     basePosition[2], last.rover[0], last.rover[1], last.rover[2], ratio, last.sigma, last.k,
                     RejectedPercent(last.accepted, last.rejected), last.inverse);
        return true;
    };
    for (int k = 0;; ++k) {
        const double p0[3] = {roverPosition[0], roverPosition[1], roverPosition[2]};
        const double s0 = sigma;
        if (FixedIteration(wideLaneDone, st.normal, sigma, biasValue, accepted, rejected, iono.data(),
                           ionoPrior.data()) < 0) {
            if (!writeFixedRow(false)) restoreFloat();
            return 0;
        }
        try {
            st.normal.Inverse(st.inverse);
        } catch (int) {
            if (!writeFixedRow(false)) restoreFloat();
            return 0;   // solved once, yet no covariance: the earlier rows stand
        }
        last.k = k;
        std::copy(roverPosition, roverPosition + 3, last.rover);
        last.sigma = sigma;
        last.accepted = accepted;
        last.rejected = rejected;
        last.inverse = st.inverse;
        if (Spread(roverPosition, p0) < 0.0001 && std::fabs(sigma - s0) < 0.001) break;
        if (k + 1 >= kFixedIterations) break;
    }

    glonassBias = biasValue;
    ComputePositionSeries();
    if (!writeFixedRow(true)) return endAsFloat();
    basalt::RecordSolution(report, 2, 0, accepted, rejected, sigma, tropoUnknown, Antennas(*this), st.inverse);
    RebuildResiduals();
    report.gloBias = glonassBias;
    report.seriesAccepted = acceptedEpochs;
    report.seriesRejected = rejectedEpochs;
    report.statusCode = kStatusFixed;
    PostProgress(kStatusFixed, kMessageProgress, &report);
    return 1;
}

}  // namespace basalt
