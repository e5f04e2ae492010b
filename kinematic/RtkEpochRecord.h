// The epoch record that the step filters keep: one observation epoch
// followed by the tie counter. As the kept (previous) epoch it builds the
// epoch-to-epoch carrier difference record.
#pragma once

#include "Kinradll.h"

#include <cstdint>
#include <cstring>

namespace kinra {

struct RtkEpochRecord {
    RtkEpochRecord() { Reset(); }

    void Reset()
    {
        std::memset(&epoch, 0, sizeof epoch);
        tieCounter = 0;
    }

    // Makes this record the kept epoch: times, position, clock terms and
    // per entry the satellite, frequency-1 flags, codes, carriers, signal
    // strengths and lock counters.
    void KeepEpoch(const tag_RtkEpoch_V3& current);

    // Builds into out the carrier differences current minus this kept
    // epoch, scaled by 1 (unitScale) or -1/256; returns the entries kept.
    // A gap of 10 s or more keeps the entries but flags every difference
    // invalid (lockCount 1).
    int MakeDifferenceEpoch(bool unitScale, int snrThreshold, int elevationThreshold,
                            const tag_RtkEpoch_V3& current, RtkEpochRecord& out);

    // Difference of one carrier; true when it is invalid (a carrier absent,
    // a signal not above the threshold or a changed lock counter). Equal
    // carriers give a tiny counter-made difference, never exactly 0.
    bool CarrierDelta(int snrThreshold, double keptCarrier, uint8_t keptSnr, uint16_t keptLock,
                      double carrier, uint8_t snr, uint16_t lock, double& delta);

    // Clears the satellite index of every entry whose satellite is marked in
    // mask (indexed by satellite index 1..203); the entry is then ignored.
    static void DropExcluded(tag_RtkEpoch_V3& e, const uint8_t* mask);

    tag_RtkEpoch_V3 epoch;
    int32_t tieCounter;    // 0..39
};

}  // namespace kinra
