// Small value records shared across the kinematic solver.
#pragma once

#include <cmath>
#include <cstdint>

namespace kinra {

// Satellite tables are indexed by the kinematic satellite index 1..203;
// index 0 is unused.
inline constexpr int kSatTableSize = 204;
inline constexpr int kMaxSatIndex = 203;
// Satellites of one epoch, satellite-state slots and ephemeris slots.
inline constexpr int kMaxEpochSats = 40;
inline constexpr int kSystemCount = 5;
// The longest interval (s) between two epochs that the carrier steps span:
// every sampling interval the processing settings offer, up to a minute.
// Continuous carriers bridge any such interval; slips are caught by the
// epochs' own tests.
inline constexpr double kMaxStepIntervalS = 60.0;
// Receivers date their epochs by their own clocks, which run milliseconds
// off the whole second and drift (the GEONET pair's by 5 ms over an hour):
// an interval between two epochs is its nominal length within this, so a
// minute between two epochs dated 1 ms apart is still a minute.
inline constexpr double kEpochTagSlackS = 0.025;

// Whether the carrier steps span an interval of gap seconds.
inline bool WithinStepReach(double gap) { return gap <= kMaxStepIntervalS + kEpochTagSlackS; }

inline bool IsSatIndex(int index) { return index >= 1 && index <= kMaxSatIndex; }

// Three doubles: ECEF x, y, z or north, east, up.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // WGS-84 ECEF position of geodetic B, L (radians) and H (m).
    void FromBlh(double b, double l, double h);
    // WGS-84 ellipsoidal height (m) of this ECEF position.
    double EllipsoidalHeight() const;

    Vec3 Minus(const Vec3& other) const { return Vec3{x - other.x, y - other.y, z - other.z}; }
    double Norm() const { return std::sqrt(x * x + y * y + z * z); }
};

// Running and total sums of positions (m).
struct RtkPosSum {
    Vec3 running;
    Vec3 total;

    void Add(double dx, double dy, double dz)
    {
        running.x += dx;
        running.y += dy;
        running.z += dz;
        total.x += dx;
        total.y += dy;
        total.z += dz;
    }
};

// Geodetic latitude and longitude (radians) and ellipsoidal height (m).
struct Blh {
    double latRad = 0.0;
    double lonRad = 0.0;
    double heightM = 0.0;

    // WGS-84 geodetic coordinates of an ECEF position (m); the Earth's
    // centre gives L = 0.
    void FromXyz(double x, double y, double z);
};

// A flagged position; the settings' known base position is one.
struct SavedPosition {
    int32_t flag = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    void Set(int32_t newFlag, double newX, double newY, double newZ)
    {
        flag = newFlag;
        x = newX;
        y = newY;
        z = newZ;
    }
};

// The three carrier frequencies (Hz; 0 = carrier not used) of every
// satellite index. The plan is held by each step filter and engine.
struct CarrierTable {
    int32_t f1[kSatTableSize] = {};
    int32_t f2[kSatTableSize] = {};
    int32_t f3[kSatTableSize] = {};

    void Set(int index, int32_t a, int32_t b, int32_t c)
    {
        if (!IsSatIndex(index))
            return;
        f1[index] = a;
        f2[index] = b;
        f3[index] = c;
    }
    // An index outside 1..203 reads as three unused carriers.
    void Get(int index, int32_t out[3]) const
    {
        const bool known = IsSatIndex(index);
        out[0] = known ? f1[index] : 0;
        out[1] = known ? f2[index] : 0;
        out[2] = known ? f3[index] : 0;
    }
};

}  // namespace kinra
