// The observable combination that an automatic strategy (code 0) becomes
// for one line, chosen from the files' frequency classes, the common span
// and the approximate baseline length. A strategy the user chose stays.
#pragma once

#include <cstdint>

// Static vector: single frequency when either file has no second frequency;
// else a span under 10 minutes takes the ionosphere-parameter method, a
// shorter line than 5 km L1, a longer one ionosphere-free.
int32_t ResolveStaticStrategy(int32_t strategy, int32_t startFrequencyClass, int32_t endFrequencyClass,
                              int32_t spanStartSow, int32_t spanEndSow, double approxLengthM);

// Kinematic baseline: single frequency when the start file has no second
// frequency; else by length: under 10 km fast static, under 25 km
// ionosphere-free, longer three frequencies when post-processed (mode 1)
// and Melbourne-Wuebbena otherwise.
int32_t ResolveKinematicStrategy(int32_t strategy, int32_t startFrequencyClass, double approxLengthM,
                                 int32_t processingMode);
