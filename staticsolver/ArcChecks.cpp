// Per-arc computations of the solution steps: the geometry-free span check,
// the double-difference geometry row and the pair-analysis record.
#include <cmath>
#include <cstring>

#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr double kAbsent = 1e-20;
constexpr double kWeek = 604800.0;

struct Extremes {
    double lo = 1e99, hi = -1e99, tLo = 0.0, tHi = 0.0, previous = 0.0;
    void Add(double v, double t)
    {
        if (v < lo) { lo = v; tLo = t; }
        if (v > hi) { hi = v; tHi = t; }
    }
};

struct PairClass {
    int refLo, refHi, lo, hi;
    int codes[6];
};

constexpr PairClass kClasses[] = {
    {1, 32, 1, 37, {101, 105, 103, 106, 107, 108}},
    {141, 203, 141, 203, {201, 202, 203, 204, 205, 206}},
    {38, 61, 38, 61, {301, 302, 0, 304, 305, 0}},
    {71, 106, 71, 106, {401, 402, 403, 404, 405, 406}},
    {211, 273, 211, 273, {501, 502, 503, 504, 505, 506}},
    {281, 343, 281, 343, {601, 602, 603, 604, 605, 606}},
    {401, 801, 401, 801, {701, 702, 703, 704, 705, 706}},
};

bool Present(double v) { return std::fabs(v) > kAbsent; }

}  // namespace

int XVectorSolve::GeometryFreeSpan(CDimension& arc, int type, double* range, double* rate)
{
    double outRange = 0.0, outRate = 0.0;
    double lambda[3], f[3];
    if (Wavelengths(arc.sat, lambda, f)) {
        Extremes b, c;
        double phaseRef[3] = {};
        for (int k = arc.firstEpoch; k <= arc.lastEpoch; ++k) {
            const double o = ReceiveTime(k);
            EntryValues v = arc.ReadEntry(k);
            if ((type == 1 || type == 2) && !(v.pair[0] && v.pair[1])) continue;
            for (int s = 0; s < 3; ++s) {
                if (!v.pair[s]) continue;
                // The first value of each carrier becomes 0.0001, so that no
                // relative phase reads as absent.
                if (std::fabs(phaseRef[s]) <= kAbsent) phaseRef[s] = v.phase[s] - 0.0001;
                v.phase[s] -= phaseRef[s];
            }
            if (v.pair[0] && v.pair[1]) {
                const double value = v.phase[0] * lambda[0] - v.phase[1] * lambda[1];
                b.Add(value, o);
                if (type == 1 && std::fabs(value - b.previous) > 0.1) arc.disabled = 1;
                b.previous = value;
            }
            if (v.pair[0] && v.pair[2]) {
                const double value = v.phase[0] * lambda[0] - v.phase[2] * lambda[2];
                c.Add(value, o);
                if (type == 2 && std::fabs(value - c.previous) > 0.1) arc.disabled = 1;
                c.previous = value;
            }
        }
        const Extremes* e = type == 1 ? &b : type == 2 ? &c : nullptr;
        if (e) {
            double dt = e->tHi - e->tLo;
            if (dt < -kWeek / 2) dt += kWeek;
            if (std::fabs(dt) > 60.0) {
                outRange = e->hi - e->lo;
                outRate = outRange / dt;
            }
        }
    }
    if (type == 1) {
        arc.gfRange01 = outRange;
        arc.gfRate01 = outRate;
    } else if (type == 2) {
        arc.gfRange02 = outRange;
        arc.gfRate02 = outRate;
    }
    if (range) *range = outRange;
    if (rate) *rate = outRate;
    return 0;
}

DdRow XVectorSolve::DdGeometryRow(bool withSecondDelay, const CDimension& arc, int epoch) const
{
    DdRow out;
    double deviation[3] = {};
    if (const tag_EpochInfo* row = Row(epoch))
        for (int c = 0; c < 3; ++c) deviation[c] = row->vector[c] - (roverPosition[c] - basePosition[c]);
    const EntryGeometry g = arc.ReadGeometry(epoch, roverPosition[0], roverPosition[1], roverPosition[2]);
    double along = 0.0;
    for (int c = 0; c < 3; ++c) {
        out.row[c] = g.los[c];
        along += g.los[c] * deviation[c];
    }
    out.row[3] = g.mapping;
    out.computed = tropoUnknown * g.mapping + g.sdRange + g.firstDelay - along;
    out.secondDelay = withSecondDelay ? g.secondDelay : 0.0;
    return out;
}

int XVectorSolve::AnalysePair(const CDimension* reference, const CDimension* arc, double startTime, double time,
                              int epoch, PairAnalysisRecord* record)
{
    if (!reference || !arc || !record) return 0;
    record->time = time;
    double elapsed = time - startTime;
    if (elapsed < 0.0) elapsed += kWeek;
    record->seconds = int32_t(elapsed);
    const EntryValues ea = arc->ReadEntry(epoch);
    const EntryValues er = reference->ReadEntry(epoch);
    double a[6], r[6];
    for (int s = 0; s < 3; ++s) {
        a[s] = ea.code[s];
        a[3 + s] = ea.phase[s];
        r[s] = er.code[s];
        r[3 + s] = er.phase[s];
    }
    record->refSat = reference->sat;
    record->sat = arc->sat;
    record->kind = 7;
    const PairClass* cls = nullptr;
    for (const PairClass& c : kClasses)
        if (reference->sat >= c.refLo && reference->sat <= c.refHi && arc->sat >= c.lo && arc->sat <= c.hi) {
            cls = &c;
            break;
        }
    if (!cls) {
        record->kind = 0;
        return 0;
    }
    const bool glonass = cls->codes[0] == 301;
    if (glonass) {
        // Phases are carried to the analysed satellite's wavelength, as the
        // pairing of arcs does.
        double la[3], lr[3], fa[3], fr[3];
        double v[6] = {};
        if (Wavelengths(arc->sat, la, fa) && Wavelengths(reference->sat, lr, fr)) {
            for (int s = 0; s < 2; ++s)
                if (Present(a[s]) && Present(r[s])) v[s] = a[s] - r[s];
            for (int s = 0; s < 2; ++s)
                if (Present(r[s]) && Present(v[s]) && Present(a[3 + s]) && Present(r[3 + s]))
                    v[3 + s] = (la[s] * a[3 + s] - lr[s] * r[3 + s] - (r[3 + s] - r[s] / lr[s]) * (la[s] - lr[s])) /
                               la[s];
        }
        std::memcpy(a, v, sizeof a);
    }
    for (int i = 0; i < 6; ++i) {
        record->codes[i] = cls->codes[i];
        double value = 0.0;
        if (cls->codes[i] != 0) {
            if (glonass) {
                value = Present(a[i]) ? a[i] : 0.0;
            } else if (Present(a[i]) && Present(r[i])) {
                value = a[i] - r[i];
                if (!Present(value)) value = 1e-9;   // a true zero would read as absent
            }
        }
        record->values[i] = value;
    }
    record->zero120 = 0.0;
    return 1;
}

}  // namespace basalt
