// The satellite groups of a baseline (GPS, BDS, GLONASS, Galileo and a fifth
// group of further slots): each owns its arcs and knows how to create, find,
// copy, split and prune them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Dimension.h"

namespace basalt {

class CStaticSolve;
class CStaticTimeLoop;
class XVectorSolve;

inline constexpr int kGroupCount = 5;
inline constexpr int kFifthGroup = 4;

/// The group of a satellite index under a system mask (bit 31 GPS, 23 BDS,
/// 15 GLONASS, 7 Galileo; the fifth group follows the BDS bit); -1 for none.
int GroupOf(int sat, uint32_t systemMask);

class SatelliteGroup {
public:
    explicit SatelliteGroup(int code = 0) : systemCode(code) {}

    /// The arc of `sat` that epoch `epoch` continues (fewer than 100 epochs
    /// after its last, span below capacity, inside its ring), else a new arc started at
    /// `epoch`; null when memory runs out.
    CDimension* FindOrCreate(int sat, int epoch, int capacity);
    /// A copy of `source` inserted after the usable arcs; null when memory runs out.
    CDimension* AddCopy(const CDimension& source, int capacity);
    CDimension* ItemAt(int i) const;
    int Size() const { return int(arcs.size()); }
    void Clear();

    /// Removes disabled, empty and short arcs (and, with `needReference`,
    /// arcs without a reference); a group left below three usable arcs by a
    /// removal is emptied. The usable count.
    int PruneArcs(bool needReference, const CStaticTimeLoop& table, int epochCount);
    /// Splits or cuts arcs at data gaps longer than `gapSeconds` and at long
    /// losses of a carrier's pair.
    void SplitArcs(int minEpochs, int capacity, const CStaticTimeLoop& table, int gapSeconds);
    /// Ends `arc` at `oldEnd` and continues it from `newStart` in a new arc
    /// (null when memory runs out; `arc` is shortened all the same).
    CDimension* SplitArc(CDimension& arc, int capacity, int oldEnd, int newStart);
    /// Adds each arc's used time spans to its satellite's usage marker.
    void RecordSatelliteUsage(CStaticSolve& solver);
    /// Clears short pieces of the arcs, re-bases their phases to whole-cycle
    /// offsets and erases runs shorter than `minEpochs`; the number of arcs
    /// re-based.
    int TrimArcs(int mode, int minEpochs);
    /// Appends one residual record per epoch 0..epochCount-1 that has marks
    /// in this group's usable arcs to `results.residuals`.
    void AddResidualRecords(CStaticSolve& results, int epochCount, XVectorSolve& solver);
    /// Writes each usable arc's ionosphere-free phase with its wide-lane
    /// integer removed (narrow-lane cycles) into the entries that carry
    /// code and phase on both carriers, marking them; `wideLane` holds one
    /// integer per arc of this group.
    void ApplyWideLane(XVectorSolve& solver, const double* wideLane);

    int32_t systemCode;
    int32_t usableCount = 0;
    std::vector<std::unique_ptr<CDimension>> arcs;

private:
    bool Insert(std::unique_ptr<CDimension> arc, size_t at);
};

}  // namespace basalt
