// Per-epoch single (later double) differences of one satellite arc, kept in a
// ring indexed by the epoch index of the epoch store. The ring's capacity
// (the epoch limit) only sets where positions wrap; the entries are held for
// the positions written so far and grow with them, since an arc rarely spans
// more than a small part of the limit and zeroing the whole ring for every
// arc and every copy cost more than the solution itself.
#pragma once

#include <cstdint>
#include <memory>

namespace basalt {

/// Flag bits of an entry: code and phase of the three carrier slots.
enum ObsFlag : uint8_t {
    kCode0 = 0x01, kPhase0 = 0x02, kCode1 = 0x04, kPhase1 = 0x08, kCode2 = 0x10, kPhase2 = 0x20,
    kWideLaneUsable = 0x80
};

/// Both bits (code and phase) of carrier slot s.
inline constexpr uint8_t SlotBits(int s) { return uint8_t(0x03u << (2 * s)); }
inline constexpr bool HasSlotPair(uint8_t flags, int s) { return (flags & SlotBits(s)) == SlotBits(s); }

struct tag_ObsEntry {
    uint8_t spare;
    uint8_t flags;
    uint8_t snr[3];
    uint8_t elevation;     // whole degrees, seen from the base
    uint16_t azimuth;      // whole degrees
    double sdRange;        // single-difference range term; after pairing minus the reference's
    double roverRange;     // satellite to rover, m
    double satX, satY, satZ;
    double refRange;       // the reference's roverRange, set when paired
    double refX, refY, refZ;
    int32_t mapping;       // rover mapping x 1e8
    int32_t baseFirst, roverFirst, baseSecond, roverSecond;   // delays x 1e4
    double wideLane;       // cycles
    double code[3];        // m
    double phase[3];       // cycles
    int16_t mark[3];
};

class CObsRing {
public:
    /// A capacity of 0 or less gives 16. No entries are held until one is
    /// written; every position not held reads as a zeroed entry.
    explicit CObsRing(int capacity);

    /// Ring position of epoch index k, 0..capacity-1.
    int Position(int k) const;
    /// The entry of epoch index k, held from now on (zeroed when new); null
    /// when the memory for it cannot be had.
    tag_ObsEntry* At(int k);
    /// The entry of epoch index k; a zeroed entry for a position not held.
    const tag_ObsEntry* At(int k) const;
    /// Positions 0..Held()-1 are held in `entries`.
    int Held() const { return held; }
    /// Replaces the entries by a copy of those `other` holds, without the
    /// zeroed entries at their end (they read the same not held); false when
    /// the memory cannot be had (the ring then holds none).
    bool CopyEntries(const CObsRing& other);

    uint8_t ElevationAt(int k) const;
    /// Entries from the position of a to that of b (inclusive, no wrap) with
    /// the phase bit of slot 0, respectively slot 1; 0 when b lies before a.
    int CountPhase0(int a, int b) const { return CountFlag(kPhase0, a, b); }
    int CountPhase1(int a, int b) const { return CountFlag(kPhase1, a, b); }
    /// Clears both bits of carrier slot type-1 in the `count` positions after
    /// that of k (no wrap); the number of phases that were present.
    int DropPhases(int type, int count, int k);
    /// Zeroes the entries of epochs a to b inclusive, walking the ring. An
    /// epoch index below 0 stands for the first position (a) or the last (b).
    void ClearRange(int a, int b);
    /// Zeroes the entries from the position of k to the end of the array;
    /// from position 0 for a k below 0.
    void ClearToEnd(int k);
    void ClearMarks();

    // Single-entry edits of the arc steps; each does nothing without entries.
    /// Overwrites the flag byte of epoch k's entry.
    void SetFlags(int k, uint8_t flags);
    /// Good: the phase of carrier 1, 2 or 5 (the third) becomes `value`, for
    /// any other carrier number the wide-lane value. Not good: that value is
    /// zeroed and its usable bit (1, 3, 5 or 7) cleared.
    void SetPhase(int k, bool good, int carrier, double value);
    /// Turns epoch k's range and model terms into differences against the
    /// reference's entry of the same epoch and keeps the reference's range
    /// and position.
    void SubtractEntry(int k, const CObsRing& reference);
    /// The residual marks of epoch k in metres; false (all 0.0) when the entry
    /// sits at ring position 0.
    bool MarksAt(int k, double* m0, double* m1, double* m2) const;

    std::unique_ptr<tag_ObsEntry[]> entries;   // `held` entries
    int32_t firstIndex = -1;
    int32_t capacity = 16;
    int32_t spare = 0;
    int32_t markStart = -1;
    int32_t markEnd = -1;
    int32_t pairs[3] = {};   // epochs whose code and phase of carrier slot 0, 1, 2 were stored

private:
    int CountFlag(uint8_t bit, int a, int b) const;
    /// Zeroes the held entries of positions from..to (inclusive, no wrap).
    void ClearPositions(int from, int to);
    /// Holds positions up to p at least; false when the memory cannot be had.
    bool Hold(int p);

    int32_t held = 0;
};

}  // namespace basalt
