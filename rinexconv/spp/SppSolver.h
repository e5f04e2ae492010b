// Code-only least-squares position of one epoch and the robust mean of the
// first epochs' positions.
#pragma once

#include <vector>

#include "spp/SppTypes.h"

namespace obsmill::SPP {

struct SppSolution {
    bool solved = false;
    double xyz[3] = {0.0, 0.0, 0.0};
    double clockBiasS = 0.0;
    std::vector<int> usedPrns;
    std::vector<double> rangesM;   // from the result to each used satellite
};

// Needs four satellites with an ephemeris; false (result unsolved) otherwise
// or when the iteration does not settle.
bool SolveEpoch(SppSolution& result, const SppEpoch& epoch, const SppEphemeris* ephs, int count);

struct Xyz {
    double v[3] = {0.0, 0.0, 0.0};
};

// Mean of the solved positions after dropping those more than 100 m from
// the componentwise median in any axis; false unless at least five remain.
bool RobustMeanPosition(const std::vector<Xyz>& solved, Xyz& mean);

}  // namespace obsmill::SPP
