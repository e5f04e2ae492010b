// What the errors of a rover epoch's base data do to its fix: base data
// laid between base epochs, or older than the epoch, carry per satellite an
// error the base's own data show (BaseInterpolation). Carried through the
// epoch's geometry, they give the error of a fix in position; a fix stands
// only where that stays small beside the centimetres a fix is trusted to.
#pragma once

#include <vector>

struct SatBaseError {
    int satIndex = 0;
    double elevationRad = 0.0;
    double azimuthRad = 0.0;
    double errorM = 0.0;   // the base data's error on the first carrier (one sigma)
};

// The 3D error (m, one sigma) the satellites' base data errors give a
// position solved from their carriers, each weighted by its elevation and
// each system with a clock of its own (the double differences of a fix);
// infinite where they cannot fix a position.
double BaseErrorInPosition(const std::vector<SatBaseError>& satellites);
