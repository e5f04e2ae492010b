// The one solver object behind a CBasaltdll: made in one allocation by Create,
// never copied, deleted through its own type.
#pragma once

#include "Basaltdll.h"
#include "FixTrust.h"
#include "LambdaWorkspace.h"
#include "SolutionPasses.h"
#include "StaticSolve.h"

#include <vector>

namespace basalt {

struct WideLaneStats {
    double mean = 0.0;    // cycles
    int count = 0;
    double sigma = 0.0;   // cycles
};

struct SlipRepairStats {
    int repaired = 0;     // whole-cycle slips mended
    int removed = 0;      // phases dropped
    int passes = 0;
    double rms = 0.0;     // cycles
};

struct DdRow {
    double row[4] = {};          // line-of-sight difference, mapping
    double computed = 0.0;       // modelled double-difference range, m
    double secondDelay = 0.0;    // m
};

/// Adds a tiny offset from a process-wide counter to every formed value of
/// a differenced epoch, so that none is exactly zero (absent).
void DitherObservations(CEpoch& differenced);

class XVectorSolve final : public CStaticSolve {
public:
    /// The solver for one baseline from a copy of the caller's settings;
    /// null when memory is lacking.
    static XVectorSolve* Create(const tagSOLVEINFO& info, void* owner);

    /// Empties the satellite groups, the broadcast and GLONASS orbit lists
    /// and the epoch table.
    void FreeStorage();

    /// Releases the work memory of a solve and tells the caller (kind 1).
    int FreeWork();

    // Baseline start and progress.
    /// Starts a baseline from the two station blocks: weather, leap seconds,
    /// report, epoch table, station positions, processing mode. 0; -1 for a
    /// base mark within 5,000 km of the geocentre; -7002 for an antenna point
    /// outside 6,000-7,000 km; -7003 when the epoch table is not available.
    int StartBaseline(const tag_SolveStation& base, const tag_SolveStation& rover);
    /// Status word, progress message (kind 3), then the abort check: a
    /// non-zero abort word throws int 30001.
    void PostProgress(int statusWord, int messageId, tag_BaselineReport* report);
    /// Slots and frequency channels of the GLONASS satellites into the report.
    void ListGlonassSlots();
    /// The solution once all epochs are in: mean approximate rover, epoch
    /// interval, progress messages and the solution steps in their order.
    /// -1 without epoch vectors, -2 with fewer than the minimum epochs, else
    /// the result of the last step reached. A step that ends the solution
    /// before any result row is named through callback kind 2: -1001 the
    /// arc screening, -1002 the wide-lane pass, -1003 the final pass. The
    /// abort at the first and the final progress message leaves as int 30001.
    int RunSolution(SolutionPasses& passes);
    /// The report's arc table, the trimming of short arcs and the satellite
    /// usage; 0 (status -5, error -7005) with fewer than three usable arcs.
    int ListArcs(SolutionPasses& passes);

    // Epoch intake.
    /// One epoch pair (base, rover); -1 for a bad call or an epoch whose
    /// station clock fails, else the number of stored epochs.
    int AddEpochPair(uint16_t type, tag_StaticEpoch* base, tag_StaticEpoch* rover);
    /// One already differenced epoch; -1 for a bad call, 0 at the epoch
    /// limit, else the number of stored epochs.
    int AddDifferencedEpoch(uint16_t type, const tag_StaticEpoch* epoch);
    /// The observation-analysis road: one epoch pair differenced and filed
    /// without a code solution, each satellite compared with its class
    /// reference and every filled record handed to the caller (kind 1).
    /// -1 for a bad call or time, 0 at the epoch limit or without phase,
    /// else the number of stored epochs.
    int AnalyseEpochPair(uint16_t type, const tag_StaticEpoch* base, const tag_StaticEpoch* rover);
    /// Files an accepted differenced epoch under epoch index k.
    void StoreEpochPair(int k, CEpoch& differenced);
    /// Empties the report's tables and counts, and puts the tie-breaking
    /// counters of the intake back to their state at process start.
    void ResetIntakeCounters();

    // Arcs and groups.
    /// The arc of `sat` for `epoch` in its group; null when the satellite
    /// has no group or memory runs out.
    CDimension* FindOrCreateArc(int sat, int epoch, int capacity);
    /// The k-th usable arc of the enabled groups GPS, BDS, GLONASS, Galileo.
    CDimension* ArcAt(int k);
    /// Empties the groups of every enabled system.
    void ClearSatelliteGroups();
    void ClearGroupMarks(SatelliteGroup& group);

    /// Pairs every arc of the four groups with a reference arc and turns it
    /// into double differences.
    void ForEachGroupPairs(int capacity);
    void FormReferencePairs(SatelliteGroup& group, int capacity);
    void DifferenceArcs(CDimension* arc, const CDimension* reference);

    /// Melbourne-Wubbena wide-lane mean of an arc; 1 when it is tight enough
    /// to fix.
    int WideLaneMean(int skip, CDimension* arc, WideLaneStats& out);
    /// Finds and mends the cycle slips of carrier `type` (1-3) of a paired
    /// arc; -1 when too few epochs remain, else 0.
    int CodeResidualSeries(int type, CDimension* arc, SlipRepairStats& totals);

    /// Geometry-free span check (type 1: carrier slots 0/1, 2: slots 0/2);
    /// range (m) and rate (m/s) also land in the arc. Returns 0.
    int GeometryFreeSpan(CDimension& arc, int type, double* range, double* rate);
    // Arc screening, phase repair and the integers kept in the arcs.
    /// Scans, counts and checks the paired arcs; the satellites kept, or
    /// -1001 (report error set) when too few or too many remain.
    int ScreenArcs();
    /// Report table rows; a full table (600 rows) takes no more.
    void AddSlipRow(int sat, int ref, int carrier, int passes, int first, int last, int usable, int repaired,
                    int marked, double rms);
    void AddIonoRow(int sat, int combination, int first, int last, double range, double rate, int flag);
    /// Mends whole-cycle jumps of carrier 1, 2 or 5 (the third) against the
    /// geometry; the number of epochs marked unusable.
    int RepairPhaseByGeometry(int carrier);
    /// Rounded wide-lane means of the usable arcs into values/flags (at most
    /// `capacity` of them; a failing arc is rejected); 1 when any failed.
    int CollectWideLaneIntegers(double* values, int* flags, int capacity);
    void StoreWideLaneIntegers(const double* values, const int* flags, int count);
    /// Kind 4: first carrier values[i], second values[count + i]; 1 first
    /// only; 2 second only; others first, and second from the wide lane.
    void StoreFixedAmbiguities(int kind, const double* values, const int* flags, int count);

    DdRow DdGeometryRow(bool withSecondDelay, const CDimension& arc, int epoch) const;
    /// 1 with the record filled; 0 for a missing arc or an unknown class.
    int AnalysePair(const CDimension* reference, const CDimension* arc, double startTime, double time, int epoch,
                    PairAnalysisRecord* record);

    // Integer ambiguity search.
    /// Best and second-best integer values of the ambiguity block that
    /// starts after `leading` parameters in `inverse` (n ambiguities, 2n in
    /// processing mode 4), with partial fixing by leaving out ambiguities
    /// and whole systems when `partial`. The number of ambiguities searched
    /// by the last attempt, 0 when it failed, -1 when it had more than 300.
    /// Throws 30 when `inverse` does not hold the ambiguity block.
    int SearchAmbiguities(bool partial, const int* biasFactors, const double* floatValues, const MATRIX& inverse,
                          double* ratio, double* biasValue, int* excluded, double* best, double* second, int leading,
                          int n);
    /// Room for an n x n search covariance; false when memory is lacking.
    bool GrowSearchCovariance(int n);
    LambdaWorkspace lambda;                          // work areas of every search
    std::vector<double> searchCovariance;            // covariance of the ambiguities of one attempt, grown on demand

    // Double-difference least-squares iterations over all epochs. Each
    // returns 0 solved, 1 when a satellite had no accepted observation (its
    // arc is disabled, sigma becomes 99 and the ambiguities are cleared) and
    // -1 when the equations cannot be solved (too few observations, more
    // than 150 satellites, a singular or non-finite system).
    /// Float solution of one observable per satellite; `ambiguities` holds
    /// 300 values (cycles), `biasFactors` 600.
    int FloatIteration(int wideLaneFixed, int& accepted, int& rejected, double& sigma, int* biasFactors,
                       int& positionUnknowns, MATRIX& normal, VECTOR& rhs, double* ambiguities);
    /// Ionosphere-weighted float solution of both carriers: first-carrier
    /// ambiguities at i, second at n + i; one ionosphere value (m) per satellite.
    int FloatIterationIono(int flag, int& accepted, int& rejected, double& sigma, int* biasFactors,
                           int& positionUnknowns, MATRIX& normal, VECTOR& rhs, double* ambiguities,
                           double* ionosphere);
    /// Position and real wide-lane ambiguities from code and wide-lane phase.
    int WideLaneIteration(int& accepted, double& sigma, int* biasFactors, int& positionUnknowns, MATRIX& normal,
                          VECTOR& rhs, double* wideLane, int& rejected);
    /// Position, troposphere, GLONASS channel bias and ionosphere from
    /// phases with the arcs' fixed ambiguities; 0 or -1. The ionosphere
    /// unknowns (mode 4 beyond 3 km, mode 8 after the wide lane) are held
    /// to `ionosphereFloat` (the float's values in this iteration's sign,
    /// null for 0) with a weight set by the baseline length.
    int FixedIteration(int kind, MATRIX& normal, double& sigma, double& glonassBias, int& accepted, int& rejected,
                       double* ionosphere, const double* ionosphereFloat = nullptr);
    /// Whether the fixed iteration of observable `kind` carries one
    /// ionosphere unknown per satellite.
    bool FixedIonosphereUnknowns(int kind) const;
    /// Whether the fixed iteration of observable `kind` solves the two
    /// carriers apart: the two-carrier strategy, ionosphere unknowns, and
    /// the wide lane fixed first (kind 1) on a baseline within 3 km.
    bool FixedCarriersApart(int kind) const;
    /// Rover troposphere and ionosphere differences of one epoch of a paired
    /// arc at `rover` into its entry; always 0.
    int StoreTroposphereDifferences(int kind, CDimension& arc, int epoch, double time, double frequencyHz,
                                    const double rover[3], double latitude, double longitude, double height);

    // Ambiguity fixing passes, run by the solution driver after the screening.
    /// Wide-lane integers into the arcs (searched in modes 6 and 8, rounded
    /// means in mode 5 or beyond 2,000 km). 1 to go on with the final pass,
    /// 0 to end the solution, -1002 on a failed iteration; `wideLaneDone`
    /// becomes 1 when integers went into the arcs.
    int WideLaneFixPass(int* wideLaneDone);
    /// Float solution, integer search and the fixed iterations with their
    /// result rows, residuals and position series. 1 when the fixed
    /// iterations finished, 0 when the solution ends without them, -1003 on
    /// a failed float iteration.
    int FinalFixPass(int wideLaneDone);
    /// Per-epoch rover positions with the fixed ambiguities held in the
    /// arcs into `positions`, judged against the solution's rover; fills the
    /// epoch counts. Always 0. The arcs' own integers are used because
    /// arcs left out of the fix are pruned before, which shifts the
    /// positions of the search's values.
    int ComputePositionSeries();
    /// False, with the reason and the search's `ratio` in the solver's log,
    /// when the fixed rover leaves the float one by more than the float
    /// covariance allows, or, once the position series is in
    /// (`seriesJudged`), when it rejected more than a tenth of its epochs.
    bool FixTrusted(const FloatFix& floatFix, const double fixedRover[3], bool seriesJudged, double ratio);
    /// False, with the reason in the solver's log, when the wide lane fixed
    /// first or the carriers' integers (bootstrapping `successRate` from the
    /// float) would be found with a success rate below 99 %, or when the
    /// search's `ratio` does not tell its best integers from the second.
    bool IntegersCarried(double successRate, double ratio);
    /// Success rate of rounding the usable arcs' wide-lane means, each with
    /// the standard deviation of its mean, widened as the float covariance
    /// of the ambiguities is (AmbiguityVarianceFactor); an arc with fewer
    /// than two wide-lane values counts as 0.
    double WideLaneRoundingSuccessRate();
    /// Runs the pruning with the reference requirement on the four groups;
    /// the usable arcs left.
    int CountUsableArcs();
    /// Empties the residual records and rebuilds them from the four groups.
    void RebuildResiduals();
    double glonassBias = 0.0;          // GLONASS inter-channel bias after the final pass
    double wideLaneSuccessRate = 1.0;  // of the wide-lane integers in the arcs; 1 when none were fixed
    int32_t acceptedEpochs = 0;        // position series
    int32_t rejectedEpochs = 0;
    double rejectedEpochShare = 1.0;   // rejected over judged epochs; 1 when none was judged

    ~XVectorSolve() override = default;

private:
    // Shared steps of the double-difference iterations.
    /// Clears the residual marks of the four groups; the satellite count.
    int IterationSatellites();
    static void StartNormals(int unknowns, MATRIX& normal, VECTOR& rhs);
    /// Disables the arcs of satellites without an accepted observation; true when there were any.
    bool DisableSilentArcs(const std::vector<int>& perSatellite);
    void ApplyPositionUpdate(int p, const VECTOR& x);
    /// Holds the rover near its given start: back to it, and the sum of
    /// the position corrections weighted towards 0.
    void AddRoverConstraint(MATRIX& normal, VECTOR& rhs);

    bool Wavelengths(int sat, double lambda[3], double f[3]) const;
};

}  // namespace basalt
