// Broadcast orbits of GPS, Galileo, BDS and QZSS: the Kepler evaluation, the
// 33-node position table built from it and read back by 9-point Lagrange
// interpolation, and the broadcast satellite clock.
#pragma once

#include "Geodesy.h"
#include "OrbitEntry.h"

namespace basalt {

inline constexpr double kOmegaEarth = 7.2921151467e-5;      // rad/s, GPS and Galileo
inline constexpr double kOmegaEarthBds = 7.292115e-5;       // rad/s, BDS
inline constexpr double kWeekSeconds = 604800.0;

bool IsBdsSatellite(int index);                 // 141-203
bool IsBdsGeostationary(int index);             // 141-145, 199-203
bool IsGalileoSatellite(int index);             // 71-106
bool IsGlonassSatellite(int index);             // 38-61
double EarthRotationRate(int index);

/// A time difference folded into -302400..302400 s.
double FoldWeek(double dt);

/// Lagrange interpolation at x over 9 equally spaced nodes 0..8.
double Lagrange9(const double* y, double x);

/// Kepler position of the entry's satellite at GPS time t (the system time
/// offset is applied for Galileo and BDS).
Xyz SatPosBroadcast(const tag_OrbitEntry& entry, double t);

/// Kepler position at t in the system's own time, with the given sqrt(GM);
/// zero for an invalid entry.
Xyz OrbitPositionAt(const tag_OrbitEntry& entry, double t, double sqrtGm);

/// Rounds toe to 900 s, mends a rolled-over week and fills the 33 nodes.
void BuildOrbitTable(tag_OrbitEntry& entry, double sqrtGm);

/// Interpolated table position at GPS time t; zero outside the table's reach.
Xyz SatPosTable(const tag_OrbitEntry& entry, double t);

/// Satellite clock in metres at GPS time t, with the relativistic term;
/// minus TGD when `withTgd`.
double SatClockBroadcast(const tag_OrbitEntry& entry, double t, bool withTgd, double sqrtGm);

}  // namespace basalt
