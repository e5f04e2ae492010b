/*
 * Replaces the automatic code by a concrete strategy through ordered tests, where the first match
 * returns; neither function keeps state, and any other code passes straight through.
 */
#include "processing/StrategyChoice.h"

#include "processing/BlProcessConfig.h"

namespace {

constexpr int32_t kWeekSeconds = 604800;

}  // namespace

int32_t ResolveStaticStrategy(int32_t strategy, int32_t startFrequencyClass, int32_t endFrequencyClass,
                              int32_t spanStartSow, int32_t spanEndSow, double approxLengthM) {
    if (strategy != kStrategyAutomatic) return strategy;
    if (startFrequencyClass < 1 || endFrequencyClass < 1) return kStrategyL1;
    // Widened before subtracting so that it cannot overflow. From 604500 to 300 gives -604200, and
    // the added week makes it 600 s.
    int64_t span = static_cast<int64_t>(spanEndSow) - spanStartSow;
    if (span < 0) span += kWeekSeconds;  // the span crosses the week's end
    // Whole minutes count: 599 s gives 9 and stops here, 600 s gives 10 and goes on to the length.
    if (span / 60 < 10) return kStrategyIonosphereParam;
    return approxLengthM < 5000.0 ? kStrategyL1 : kStrategyIonosphereFree;
}

int32_t ResolveKinematicStrategy(int32_t strategy, int32_t startFrequencyClass, double approxLengthM,
                                 int32_t processingMode) {
    if (strategy != kStrategyAutomatic) return strategy;
    if (startFrequencyClass < 1) return kStrategyL1;
    if (approxLengthM < 10000.0) return kStrategyFastStatic;
    // Bounds belong to the longer class: exactly 10000 m lands here, exactly 25000 m goes past.
    if (approxLengthM < 25000.0) return kStrategyIonosphereFree;
    return processingMode == 1 ? kStrategyTripleFrequency : kStrategyMelbourneWuebbena;
}
