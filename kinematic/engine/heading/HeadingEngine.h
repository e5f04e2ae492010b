// The heading engine: an RTK engine without a satellite model that solves
// the vector between two antennas of known separation (setting 18).
#pragma once

#include "engine/RtkEngine.h"
#include "engine/heading/DirectionVoteList.h"

#include <cstdint>

namespace kinra {

class CHeadingEngine : public CRtkEngine {
public:
    // The engine's base reset with mode byte 1, then its own defaults.
    void ResetHeading(CRtkContext* context, double* kalmanScratch);
    // Clears the four per-system offset tables (command 51).
    void ClearSystemOffsets();

    // Antenna set-up code (command 19): 1..3 always; 4 only while the known
    // separation lies strictly between 0.05 m and 0.5 m.
    void SetSetupCode(int value);
    int GetSetupCode() const { return m_setupCode; }
    int GetElevationRangeDeg() const { return m_elevationRangeDeg; }
    void SetElevationRangeDeg(int value) { m_elevationRangeDeg = value; }
    // Single-frequency option (command 44): set exactly when the value is 1.
    uint8_t GetOption44() const { return m_singleFrequency; }
    void SetOption44(int value) { m_singleFrequency = value == 1; }
    uint8_t IsActive() const { return m_engineActive; }
    void SetActive(bool on) { m_engineActive = on; }
    int GetSeededCount(int system) const;
    int GetAveragedCount(int system) const;
    double GetSeededOffset(int system) const;
    double GetAveragedOffset(int system) const;

    // A receiver clock jump of the given units (1/25 000 000 s each) moves
    // every active per-system offset by the same distance.
    void ApplyClockJump(int8_t jump);
    // Whether the base lies more than 1 mm from (x, y, z).
    bool BaseMoved(double x, double y, double z) const;

    // Seeds the offset of every system (0..4) that has none from a
    // non-zero value (m); seeded systems keep theirs.
    void SeedOffsets(const double values[kSystemCount]);
    // Running mean of each system's offset over the non-zero values (m);
    // a jump of 0.3 m or more, and every GLONASS value, restarts it.
    void AverageOffsets(const double values[kSystemCount]);
    // The exceed gate of a new fix against the previous epoch's solution
    // type: 0 or the negative exceed code.
    int JudgeShift(const AmbSearchResult& search, int previousType, double shiftLimit) const;

    // One direction-search candidate per satellite of the list paired with
    // its system's reference (the first qualifying satellite of the system
    // in an order that rotates with the whole seconds of t); GLONASS takes
    // no part. The list must be ordered by system. Returns the number added.
    int CollectDirectionPairs(DirectionVoteList& search, bool wideLane, double latitude, double longitude, double t,
                              int count, const uint8_t* list);
    // One candidate per listed satellite on its own (no reference), in list
    // order, for the systems that have a seeded offset (an averaged one
    // for the wide lane); GLONASS takes no part. Returns the number added.
    int CollectDirectionSingles(DirectionVoteList& search, bool wideLane, double latitude, double longitude,
                                double t, int count, const uint8_t* list);
    // Rounds the first-frequency double differences of the listed
    // satellites against the ranges the direction search predicted and
    // keeps the roundings that a least-squares solve of the vector, with
    // its length as the last test, confirms. On return the list holds the
    // accepted satellites, each system's reference first. 3 when at least
    // 4 are accepted, else 0.
    int CheckDirectionFix(int* count, uint8_t* list, const double* ranges, double* rms);

    // Single-satellite rounding against predicted between-antenna ranges
    // (m) computed at the a-priori position rover: the first frequency
    // with each system's seeded offset, the wide lane with its averaged
    // offset. A solve of the correction to rover over the rounded values,
    // with the known separation as the last test, decides which roundings
    // stand; they replace the list (the wide-lane check also replaces the
    // ranges by its fixed wide-lane ranges). The number accepted.
    int CheckL1Rounding(int* count, uint8_t* list, double* ranges, const Vec3& base, const Vec3& rover, double* rms);
    int CheckWideRounding(int* count, uint8_t* list, double* ranges, const Vec3& base, const Vec3& rover,
                          double* rms);
    // Drivers: 0, 2 (wide lane only) or 3 (first frequency confirmed and
    // the solution not yet fixed).
    int RunV1Check(const Vec3& base, const Vec3& rover, int* count, uint8_t* list, double* ranges, double* rms);
    int RunWideThenV1Check(const Vec3& base, const Vec3& rover, int* count, uint8_t* list, double* ranges,
                           double* rms);
    bool IsWideRounded(int sat) const { return IsSatIndex(sat) && m_wideRounded[sat] != 0; }
    int GetWideRoundedInt(int sat) const { return IsSatIndex(sat) ? m_wideRoundedInt[sat] : 0; }
    int GetWideCheckCount() const { return m_checkedCount; }

    // The rounding results of a satellite: whether its first-frequency
    // integer was confirmed this epoch, and the integer (0 for a reference).
    bool IsL1Rounded(int sat) const { return IsSatIndex(sat) && m_l1Rounded[sat] != 0; }
    int GetL1RoundedInt(int sat) const { return IsSatIndex(sat) ? m_l1RoundedInt[sat] : 0; }
    int GetReferenceOf(int sat) const { return IsSatIndex(sat) ? m_referenceOf[sat] : 0; }
    int GetL1CheckCount() const { return m_l1CheckedCount; }

    // One epoch of the heading engine: the step record's base, rover and
    // satellites in, the solution into result. log is the caller's buffer,
    // already attached to the engine's log sink; flag goes to the stream
    // reset of an epoch without time.
    void ProcessEpoch(uint8_t flag, tag_StepModel& step, tag_RtkResult& result, char* log);
    // The epoch driver over the epoch's satellites ordered by system.
    void RunEpoch(int count, const uint8_t* list, tag_RtkResult& result);
    // Prediction, fast fixes, direction search, references, rows, filter
    // update and the solution: 0, or a negative failure code.
    int KalmanStep(double* sigma, int* count, uint8_t* list, tag_RtkResult& result);
    // Fixed ambiguity counts against the number the solution type needs:
    // 1 fine, 0 the fix was withdrawn, -3 too few fixed ambiguities.
    int CheckAmbCounts(bool singleFrequency, double t, int* fixedL1, int* fixedWide);
    void SelectReferences(int type, int verify, int count, const uint8_t* list, int forceFlag);
    // Rows of one system against its reference: 0, or -2 without a usable
    // reference.
    int AddSystemRows(CSystemDDBuilder* builder, double t);
    int AddGlonassRows(int mode, CSystemDDBuilder* builder, double t);
    bool CheckRefObs(CSystemDDBuilder* builder, RtkSatState* ref, double t, double* range, double lineOfSight[4]);
    // The rounding checks' integers of a satellite and its reference as
    // fixed double-difference ambiguities.
    void TakeRoundedL1(RtkSatState* ref, RtkSatState* sat);
    void TakeRoundedAmbs(RtkSatState* ref, RtkSatState* sat);
    // The epoch's observations into the satellite states; the number taken.
    int TakeEpochObs(tag_StepModel& step);
    // Fixed solve of a Fix or Wide-Fix epoch with the exceed gate; true
    // when the fix stands.
    bool SolveFix(double t, const Vec3& rover, int count, const uint8_t* list, Vec3& fixedPosition,
                  Vec3& fixedVector, double* sigma, tag_RtkResult& result);
    // The vector from the fixed first-frequency ambiguities with one clock
    // per system: 1 or 2 confirmed (2 when it moved more than 3 cm), 0
    // refused, -763/-764 length or code failure, -736 length confidence
    // exhausted.
    int CheckFixedSolution(bool singleFrequency, Vec3& fixedPosition, Vec3& fixedVector, double* rms, double* pdop,
                           double clockOffsets[kSystemCount], double wideOffsets[kSystemCount]);
    // Wide-lane fixed solve of a Wide-Fix epoch (mode 1: at the base):
    // above 0 when it stands.
    int FixWideIono(int mode, Vec3& position, Vec3& correction, double* rms, double* pdop,
                    double clocks[kSystemCount]);
    // The epoch counts of the rows of a kind (2, 3, 5, 6; 4 and 14 without
    // GLONASS) over the builders.
    int CountRows(int kind) const;
    // Per-epoch satellite statistics of the builders for the baseline flags.
    void ComputeSystemStats();
    double GetResultSigmaValue() const { return m_resultSigma; }
    int GetPerSystemFixedCount(int system) const
    {
        return system >= 0 && system < kSystemCount ? m_fixedCount[system] : 0;
    }
    uint8_t GetSearchToggle() const { return m_searchToggle; }
    const AmbSearchResult& GetSearchResult() const { return m_search; }
    int GetWideStreak() const { return m_wideStreak; }
    int GetFixEpochs() const { return m_fixEpochs; }

private:
    uint8_t m_engineActive = 0;        // command 45
    Blh m_baseGeodetic;
    int32_t m_elevationRangeDeg = 0;   // direction search covers -range..range
    int32_t m_setupCode = 0;           // 1..4
    uint8_t m_searchToggle = 0;
    uint8_t m_singleFrequency = 0;
    uint8_t m_clockJumpCounter = 0;
    uint8_t m_prevClockJumpCounter = 0;
    int32_t m_fixedCount[kSystemCount] = {};
    int32_t m_seededCount[kSystemCount] = {};
    double m_seededOffset[kSystemCount] = {};
    int32_t m_averagedCount[kSystemCount] = {};
    double m_averagedOffset[kSystemCount] = {};
    // Per satellite index: the reference it was paired with for the
    // direction search (0 none) and its confirmed first-frequency rounding.
    int32_t m_referenceOf[kSatTableSize] = {};
    uint8_t m_l1Rounded[kSatTableSize] = {};
    int32_t m_l1RoundedInt[kSatTableSize] = {};
    uint8_t m_wideRounded[kSatTableSize] = {};
    int32_t m_wideRoundedInt[kSatTableSize] = {};

    // Services of the epoch path.
    bool IsNearReference(int count, int streak, const Vec3& position, double limitSq) const;
    double PositionSigma() const;
    int CheckWideTime(int solutionType, double rms, double t);
    double FillResultAmbInfo(tag_RtkResult& result) const;
    void ClearAllSatStates();

    int RoundSingles(bool wideLane, int* count, uint8_t* list, double* ranges, const Vec3& base, const Vec3& rover,
                     double* rms);
};

}  // namespace kinra
