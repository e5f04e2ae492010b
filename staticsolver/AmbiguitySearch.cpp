// The integer search over the ambiguities of a fixing pass: which ambiguities
// take part in each attempt, the GLONASS bias trials, and partial fixing by
// leaving out whole systems or the last ambiguity whose two best candidates
// disagree until the ratio is convincing.
#include <algorithm>
#include <cmath>
#include <new>

#include "XVectorSolve.h"

namespace basalt {
namespace {

constexpr int kProcessingModeDualSet = 4;   // two ambiguities per arc
constexpr int kMaxAttempts = 18;
constexpr double kGoodRatio = 2.0;

enum class SearchSystem { kNone, kGps, kGlonass, kGalileo, kBds };

// Index ranges of the satellite numbering; the folded BDS indexes above 203
// do not count as BDS here.
SearchSystem SearchSystemOf(int sat)
{
    if (sat >= 1 && sat <= 37) return SearchSystem::kGps;
    if (sat >= 38 && sat <= 61) return SearchSystem::kGlonass;
    if (sat >= 71 && sat <= 106) return SearchSystem::kGalileo;
    if (sat >= 141 && sat <= 203) return SearchSystem::kBds;
    return SearchSystem::kNone;
}

// Exclusion flags of one SearchAmbiguities call, by satellite system.
struct Ambiguities {
    XVectorSolve& solver;
    int arcs;       // n: ambiguity k and, in the dual set, k + n belong to arc k
    int count;      // e
    int* excluded;

    SearchSystem SystemAt(int k) const
    {
        const CDimension* arc = solver.ArcAt(k < arcs ? k : k - arcs);
        return arc ? SearchSystemOf(arc->sat) : SearchSystem::kNone;
    }

    // Marks every included ambiguity of `system`; true when one was marked.
    bool ExcludeSystem(SearchSystem system) const
    {
        bool marked = false;
        for (int k = 0; k < count; ++k) {
            if (excluded[k] || SystemAt(k) != system) continue;
            excluded[k] = 1;
            marked = true;
        }
        return marked;
    }

    void Include(SearchSystem system) const
    {
        for (int k = 0; k < count; ++k)
            if (excluded[k] && SystemAt(k) == system) excluded[k] = 0;
    }

    bool AnyIncluded(SearchSystem system) const
    {
        for (int k = 0; k < count; ++k)
            if (!excluded[k] && SystemAt(k) == system) return true;
        return false;
    }
};

}  // namespace

bool XVectorSolve::GrowSearchCovariance(int n)
{
    // Written in full before the search reads it: growing is enough.
    const size_t count = size_t(n) * size_t(n);
    if (searchCovariance.size() >= count) return true;
    try {
        searchCovariance.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int XVectorSolve::SearchAmbiguities(bool partial, const int* biasFactors, const double* floatValues,
                                    const MATRIX& inverse, double* ratio, double* biasValue, int* excluded,
                                    double* best, double* second, int leading, int n)
{
    const int e = settings.processingMode == kProcessingModeDualSet ? 2 * n : n;
    // The ambiguity block must lie inside the inverse; reading past it would
    // search garbage, so this is the matrix's own index error.
    if (n < 0 || leading < 0 || inverse.Rows() < leading + e || inverse.Cols() < leading + e)
        throw kMatrixSizeError;

    const Ambiguities amb{*this, n, e, excluded};

    const auto hasArcs = [this](int g) { return groups[g].usableCount > 0; };
    const auto excludeGlonass = [&]() {
        if (!hasArcs(kSysGlonass) || !amb.ExcludeSystem(SearchSystem::kGlonass)) return false;
        amb.Include(SearchSystem::kGps);
        amb.Include(SearchSystem::kBds);
        amb.Include(SearchSystem::kGalileo);
        return true;
    };
    const auto excludeGalileoOrBds = [&]() {
        if (hasArcs(kSysGalileo) && (hasArcs(kSysGps) || hasArcs(kSysBds)) &&
            amb.ExcludeSystem(SearchSystem::kGalileo)) {
            amb.Include(SearchSystem::kGps);
            amb.Include(SearchSystem::kBds);
            return true;
        }
        if (hasArcs(kSysBds) && hasArcs(kSysGps) && amb.ExcludeSystem(SearchSystem::kBds)) {
            amb.Include(SearchSystem::kGps);
            return true;
        }
        return false;
    };

    for (int k = 0; k < e; ++k) excluded[k] = 0;
    *ratio = 0.0;
    const int limit = partial ? std::min(int(0.6 * e), kMaxAttempts) : 1;
    if (limit < 1) return 0;

    const bool sameFileKinds = baseFileKind != 0 && baseFileKind == roverFileKind;
    double values[kMaxAmbiguities];
    int factors[kMaxAmbiguities];
    double candidates[2 * kMaxAmbiguities];
    int h = 0;
    int attempt = 0;
    for (;;) {
        int c = 0;
        for (int k = 0; k < e; ++k) c += excluded[k] != 0;
        AmbiguitySearchResult result;
        *biasValue = 0.0;
        const int included = e - c;
        int withBias = 0;
        if (included > kMaxAmbiguities) {
            for (int k = 0; k < e; ++k) withBias += !excluded[k] && biasFactors[k] != 0;
            h = -1;
        } else if (!GrowSearchCovariance(included)) {
            h = 0;  // memory is lacking: the attempt fails as a search without a result
        } else {
            int row = 0;
            for (int k = 0; k < e; ++k) {
                if (excluded[k]) continue;
                values[row] = floatValues[k];
                factors[row] = biasFactors[k];
                withBias += biasFactors[k] != 0;
                int col = 0;
                for (int l = 0; l < e; ++l) {
                    if (excluded[l]) continue;
                    searchCovariance[row + col * included] = inverse[leading + k][leading + l];
                    ++col;
                }
                ++row;
            }
            const bool trials = withBias > 0 && !sameFileKinds;
            h = lambda.SearchBlock(trials, candidates, 0, included, values, searchCovariance.data(), factors,
                                   &result);
        }

        bool restart = false;
        if (h < 2) {
            *ratio = 0.0;
            for (int k = 0; k < e; ++k) best[k] = second[k] = floatValues[k];
            if (attempt == 7 || withBias == 1 || withBias == 2) restart = excludeGlonass();
            if (!restart && attempt == 8) restart = excludeGalileoOrBds();
        } else {
            *biasValue = result.biasValue;
            *ratio = result.ratio > 100.0 ? 99.9 : result.ratio;
            int next = 0;
            for (int k = 0; k < e; ++k) {
                if (excluded[k]) {
                    best[k] = second[k] = floatValues[k];
                } else {
                    best[k] = candidates[next];
                    second[k] = candidates[included + next];
                    ++next;
                }
            }
            if (*ratio >= kGoodRatio || included <= 5) return h;
            if (attempt == 8 && amb.AnyIncluded(SearchSystem::kGlonass)) restart = excludeGlonass();
            if (!restart && attempt == 10) restart = excludeGalileoOrBds();
            if (!restart) {
                int worst = -1;
                for (int k = e - 1; k >= 0; --k) {
                    if (std::abs(best[k] - second[k]) > 0.5) {
                        worst = k;
                        break;
                    }
                }
                if (worst < 0) return h;
                excluded[worst] = 1;
                if (included - 1 < 7 || c + 1 > 0.75 * e) return h;
            }
        }
        attempt = restart ? 1 : attempt + 1;
        if (attempt >= limit) return h;
    }
}

}  // namespace basalt
