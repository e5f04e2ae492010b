// Adapter over the GCTP projection library for the projection types whose
// formulas the program takes from GCTP rather than computing itself.
// GCTP takes the ellipsoid (a, b) where it has an ellipsoidal form and the
// sphere of radius a for its sphere-only projections (azimuthal, gnomonic,
// stereographic, Miller and Mollweide).
//
// One object serves one point: set up one row for one direction, transform
// once, discard. GCTP keeps each projection's constants in process-wide
// state that every set-up overwrites, so a set-up and the transform after it
// must not be interleaved with another set-up of the same projection.
#pragma once

#include <cstdint>
#include <optional>

enum class GctpRow {
    Mercator,
    LambertConic2,
    LambertConic1,
    Albers,
    Polyconic,
    EquidistantConic,
    PolarStereographic,
    LambertAzimuthal,
    Gnomonic,
    Stereographic,
    Miller,
    Mollweide,
};

// The projection type codes of the current coordinate system that run through
// this adapter, and the row each one uses.
std::optional<GctpRow> GctpRowForProjectionType(int32_t projectionType);

// Values of the current coordinate system a row may read. Angles in radians,
// lengths in metres.
struct GctpSystemValues {
    double a = 0.0;                 // ellipsoid semi-major axis
    double f = 0.0;                 // ellipsoid flattening
    double originLatitude = 0.0;
    double centralMeridian = 0.0;
    double falseEasting = 0.0;
    double falseNorthing = 0.0;
    double standardParallel1 = 0.0;  // projection value 2
    double standardParallel2 = 0.0;  // projection value 4
};

class GctpProjection {
public:
    // Radians to GCTP's packed DDDMMMSSS.SS form (seconds truncated to
    // 0.00001", negative for a negative angle).
    static double PackDms(double angle);

    // Fill the parameter array of one direction and let GCTP set it up.
    // False when GCTP rejects the parameters; a later transform then fails.
    bool InitForward(GctpRow row, const GctpSystemValues& values);
    bool InitInverse(GctpRow row, const GctpSystemValues& values);

    // Latitude/longitude in radians to northing/easting in metres and back.
    // Only after the set-up of the same direction; on failure (no set-up,
    // GCTP refusing the point, a non-finite result) the outputs keep their
    // values and the result is false.
    bool Forward(double latitude, double longitude, double* northing, double* easting) const;
    bool Inverse(double northing, double easting, double* latitude, double* longitude) const;

private:
    using TransformEntry = long (*)();
    static constexpr int kTableSize = 31;

    long status_ = 0;
    long forwardCode_ = -1;
    long inverseCode_ = -1;
    double inverseParams_[15] = {};
    double forwardParams_[15] = {};
    TransformEntry forwardTable_[kTableSize] = {};
    TransformEntry inverseTable_[kTableSize] = {};
};
