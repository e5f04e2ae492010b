// The record of one ambiguity resolution: acceptance, search counts and the
// quality numbers of the integer search.
#pragma once

#include <cstdint>

namespace kinra {

struct AmbSearchResult {
    AmbSearchResult() { Reset(0.0); }

    // Run once per epoch before ambiguity resolution; value is the epoch's
    // position sigma.
    void Reset(double value)
    {
        accepted = 0;
        verdict = 0;
        otherCount = 0;
        diff1 = 0;
        diff2 = 0;
        checkWord2 = 0;
        ratio = 0.0;
        sigma = value;
    }

    // Exceed gate of a fix from Float over this record: 0 passes, -3 RDOP,
    // -4 one or two other kinds, -5 ratio, -6 shift, -2 diff2 (not quick).
    int Judge(bool quick, int countLimit, double ratioLimit, double rdopLimit, double shiftLimit) const;

    uint8_t accepted = 0;
    int32_t verdict = 0;       // 0 rejected or not judged, 1 accepted, 2 partly accepted
    int32_t partial = 0;
    int32_t ambCount = 0;
    int32_t otherCount = 0;
    int32_t searchCount = 0;
    int32_t diff1 = 0;
    int32_t diff2 = 0;
    uint16_t checkWord1 = 0;
    uint16_t checkWord2 = 0;
    double successPercent = 0.0;
    double first = 0.0;
    double second = 0.0;
    double ratio = 0.0;
    double adop = 0.0;
    double sigma = 0.0;
    double scaledShift = 0.0;
    double rdop = 0.0;
    double checkRms = 0.0;
};

}  // namespace kinra
