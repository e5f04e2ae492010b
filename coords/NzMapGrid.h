// The New Zealand Map Grid: the published complex-polynomial definition on the
// International ellipsoid, with every constant fixed. Radians and metres.
// Results are bit masks (the bits of TransverseMercator.h); range errors on
// the input return before anything is written, range errors on the output
// come with the outputs written.
#pragma once

#include <cstdint>
#include <string>

struct NzmgComplex {
    double re = 0.0, im = 0.0;
};

NzmgComplex ComplexAdd(NzmgComplex x, NzmgComplex y);
NzmgComplex ComplexMul(NzmgComplex x, NzmgComplex y);
NzmgComplex ComplexDiv(NzmgComplex x, NzmgComplex y);

// Only "International" is accepted (0); any other name returns 0x10 and the
// stored name stays.
uint32_t NzmgSetEllipsoid(const std::string& name);
void NzmgEllipsoidName(std::string* name);

uint32_t GeodeticToNzmg(double latitude, double longitude, double* easting, double* northing);
uint32_t NzmgToGeodetic(double easting, double northing, double* latitude, double* longitude);
