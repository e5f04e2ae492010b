// One orbit table of the ephemeris store: satellite positions and clocks at
// 25 nodes 900 s apart around the ephemeris reference time, interpolated
// with a 9-point Lagrange polynomial at every later request.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

struct EphemerisSlot {
    static constexpr int kNodes = 25;
    static constexpr int kNodeSpacingS = 900;
    // Half the table span: nodes run from reference - 10800 s to + 10800 s.
    static constexpr int kHalfSpanS = 10800;
    // Requests are answered up to this far from the reference time.
    static constexpr double kWindowS = 11700.0;
    // Earth rotation during the signal travel time (every system).
    static constexpr double kEarthRate = 7.292115e-5;

    uint8_t used = 0;
    uint8_t satId = 0;
    int32_t timeOffset = 0;        // s from GPS time to the table's time
    int32_t dayOfWeek = 0;
    int32_t week = 0;
    int32_t refTime = 0;           // whole seconds, 0 when cleared
    int32_t iode = 0;
    double aux[5] = {};
    int32_t refSecOfDay = 0;
    int32_t nodeTime[kNodes] = {};
    double nodeX[kNodes] = {};
    double nodeY[kNodes] = {};
    double nodeZ[kNodes] = {};
    double nodeClock[kNodes] = {};

    bool IsUsed() const { return used != 0; }
    int SatIndex() const { return satId; }
    int RefTime() const { return refTime; }
    int TimeOffset() const { return timeOffset; }
    // time - refTime, folded into -302400..302400 s.
    double TimeFromToe(double time) const;
    // Used and within 3 hours of the reference time.
    bool IsFresh(double time) const;
    // The slot holds satellite index's ephemeris within 3 hours of time; a
    // slot found holding another satellite is cleared.
    bool IsValidAt(int index, double time);
    // Within the interpolation window (used or not).
    bool InWindow(double time) const;
    // Clears the table when it is used and more than 3 hours old; returns
    // whether it did.
    bool AgeOutAt(double time);
    void Clear();
    // Status bytes, satellite, counters and times to 0.
    void ClearHeader();

    // Position (m, Earth-fixed) and clock (m) at GPS second of week t; zero
    // outside the window.
    Vec3 InterpolatePosition(double t) const;
    double InterpolateClock(double t) const;
    // Rotates sat by the Earth's turn during the signal travel time to the
    // receiver.
    static void RotateEarth(const Vec3& receiver, Vec3& sat);

private:
    // Node window of a request: first node of the nine and the position u
    // in node steps; false outside the table.
    bool NodeWindow(double t, int& first, double& u) const;
    // The nine-node Lagrange value of one node array (or the node itself
    // when u falls on one).
    static double Interpolate(const double* nodes, int first, double u);
};

// Folds a time difference into -302400..302400 s.
double FoldWeek(double dt);

}  // namespace kinra
