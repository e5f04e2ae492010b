// Screening of the paired arcs before the fixing passes: the per-carrier
// phase scan with its slip-table rows, the arc statistics and pruning, the
// satellite count limits and the geometry-free check with its rows.
#include "ArcScreening.h"

namespace basalt {

namespace {

constexpr int kStatusScreening = 30500;
constexpr int kMessageProgress = 50300;
constexpr int kErrSatelliteCount = -1001;
constexpr int kReportRows = 600;
constexpr int kSplitGapSeconds = 120;
constexpr int kMaxTwiceSatellites = 300;

}  // namespace

void XVectorSolve::AddSlipRow(int sat, int ref, int carrier, int passes, int first, int last, int usable,
                              int repaired, int marked, double rms)
{
    if (report.slipRows < 0 || report.slipRows >= kReportRows) return;
    const int r = report.slipRows++;
    report.slipSat[r] = uint8_t(sat);
    report.slipRefSat[r] = uint8_t(ref);
    report.slipCarrier[r] = uint8_t(carrier);
    report.slipPasses[r] = uint8_t(passes);
    report.slipFirst[r] = first;
    report.slipLast[r] = last;
    report.slipUsable[r] = usable;
    report.slipRepaired[r] = repaired;
    report.slipMarked[r] = marked;
    report.slipRmsCycles[r] = rms;
}

void XVectorSolve::AddIonoRow(int sat, int combination, int first, int last, double range, double rate, int flag)
{
    if (report.ionoRows < 0 || report.ionoRows >= kReportRows) return;
    const int r = report.ionoRows++;
    report.ionoSat[r] = uint8_t(sat);
    report.ionoCombination[r] = uint8_t(combination);
    report.ionoRejected[r] = uint8_t(flag);
    report.ionoFirst[r] = first;
    report.ionoLast[r] = last;
    report.ionoRangeM[r] = range;
    report.ionoRateMS[r] = rate;
}

int XVectorSolve::ScreenArcs()
{
    report.statusCode = kStatusScreening;
    PostProgress(kStatusScreening, kMessageProgress, &report);

    const int mode = settings.processingMode;
    const bool scan[3] = {mode != 2 && mode != 3, mode != 1 && mode != 3, mode != 1 && mode != 2};
    ForEachUsableArc(*this, [&](CDimension& arc) {
        if (arc.disabled || arc.refSat < 1) return;
        for (int slot = 0; slot < 3 && !arc.disabled; ++slot) {
            if (!scan[slot]) continue;
            SlipRepairStats stats;
            const bool failed = CodeResidualSeries(slot + 1, &arc, stats) < 0;
            if (failed && (slot < 2 || mode == 3)) {
                arc.disabled = 1;
                return;
            }
            int usable = 0;
            for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e)
                if (arc.ReadEntry(e).pair[slot]) ++usable;
            AddSlipRow(arc.sat, arc.refSat, slot + 1, stats.passes, arc.firstEpoch, arc.lastEpoch, usable,
                       stats.repaired, stats.removed, stats.rms);
        }
    });

    for (int g = 0; g < kScreenedGroups; ++g)
        groups[g].SplitArcs(settings.minEpochs, settings.maxEpochs, *this, kSplitGapSeconds);
    int n = 0;
    for (int g = 0; g < kScreenedGroups; ++g) n += groups[g].PruneArcs(true, *this, solutionEpochs);
    if (2 * n >= kMaxTwiceSatellites || n < 3) {
        report.errorCode = kErrSatelliteCount;
        report.errorValue = n;
        return kErrSatelliteCount;
    }
    if (mode == 1 || mode == 2 || mode == 3) return n;

    ForEachUsableArc(*this, [&](CDimension& arc) {
        double range = 0.0, rate = 0.0;
        GeometryFreeSpan(arc, 1, &range, &rate);
        AddIonoRow(arc.sat, 0, arc.firstEpoch, arc.lastEpoch, range, rate, arc.disabled);
        if (mode == 7) {
            GeometryFreeSpan(arc, 2, &range, &rate);
            AddIonoRow(arc.sat, 1, arc.firstEpoch, arc.lastEpoch, range, rate, arc.disabled);
        }
    });
    n = 0;
    for (int g = 0; g < kScreenedGroups; ++g) n += groups[g].PruneArcs(true, *this, 0);
    if (n < 3) {
        report.errorCode = kErrSatelliteCount;
        report.errorValue = n;
        return kErrSatelliteCount;
    }
    return n;
}

}  // namespace basalt
