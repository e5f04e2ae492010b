// Decoders of the observation messages 918 (base epoch), 919 (rover epoch)
// and 924 (compact rover epoch) into the epoch record. Each reads the body
// at frame offset 28 and only within the body length; a body shorter than
// its own counts need is refused (false) and the record is left unchanged.
#pragma once

#include "Kinradll.h"
#include "intake/RawFrame.h"

#include <cstdint>

namespace kinra {

class CRtkEngine;

// snrThreshold: the signal-strength threshold of setting 27 (frequencies 1
// and 3 of the base).
bool DecodeBaseObservations(const RawFrame& frame, tag_RtkEpoch_V3& epoch, int snrThreshold);
// dataProfile 2 or 7 moves a valid second signal into frequency 1.
bool DecodeRoverObservations(const RawFrame& frame, tag_RtkEpoch_V3& epoch, int dataProfile);
// Codes come from carrier values through the heading engine's carriers.
bool DecodeCompactObservations(const RawFrame& frame, tag_RtkEpoch_V3& epoch, const CRtkEngine& headingEngine);

}  // namespace kinra
