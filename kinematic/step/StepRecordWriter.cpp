// Writing the step record: the epoch's observations, the step solution and
// the velocity, each at its fixed byte offset of the record.
#include "step/StepFilter.h"
#include "step/StepRecordBytes.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace kinra {

namespace {

// Truncates toward zero; values outside int32 (or not finite) saturate
// instead of being undefined.
int32_t TruncateToInt32(double v)
{
    // NaN fails both range comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void CStepFilter::GetCarrierFreqs(int index, int32_t& f1, int32_t& f2, int32_t& f3) const
{
    int32_t f[3];
    m_carriers.Get(index, f);
    f1 = f[0];
    f2 = f[1];
    f3 = f[2];
}

void CStepFilter::SetLockMarker(int f, int index, uint8_t v)
{
    if (f >= 0 && f < 3 && IsSatIndex(index))
        m_lockMarker[f][index] = v;
}

void CStepFilter::FillOutputEpoch(bool unitScale, const tag_RtkEpoch_V3& e, const double position[3],
                                  tag_StepModel& out)
{
    Put<uint8_t>(out, 0, e.sysMask1);
    Put<uint8_t>(out, 1, e.sysMask2);
    Put<uint8_t>(out, 2, e.epochFlags);
    Put<uint8_t>(out, 3, m_status.byte2);
    for (int k = 0; k < 4; ++k)
        Put<uint8_t>(out, 4 + k, e.sysSignal[k]);
    Put<uint8_t>(out, 8, e.epochAux);
    Put<uint8_t>(out, 10, unitScale ? 1 : 0);
    // Byte 11 is only ever cleared here; while the ready flag is set, the record keeps the byte it
    // already holds.
    if (m_stepReady == 0)
        Put<uint8_t>(out, 11, 0);
    // WriteStep fills offset 12 only for a failed step, so the mode of an accepted step reaches
    // the record here, and the step's bookkeeping must be finished before this call.
    Put<int32_t>(out, 12, StepMode());
    Put<int32_t>(out, 16, m_status.value);
    Put<int32_t>(out, 24, m_acceptedSteps);
    for (int k = 0; k < 5; ++k)
        Put<int16_t>(out, 36 + 2 * k, m_status.words[k]);
    Put<double>(out, 56, e.timeOfWeekS);
    for (int k = 0; k < 3; ++k)
        Put<double>(out, 168 + 8 * k, position[k]);
    Put<int32_t>(out, 208, e.satCount);

    const double scale = unitScale ? 1.0 : -0.00390625;
    // The clamp keeps i inside the per-satellite arrays; a negative count writes no entries.
    const int count = e.satCount < 0 ? 0 : (e.satCount > kMaxEpochSats ? kMaxEpochSats : e.satCount);
    for (int i = 0; i < count; ++i) {
        const int sat = e.satId[i];
        // Skipped entries leave a gap instead of closing up, so index i means the same satellite
        // in the epoch and in the record.
        if (sat == 0 || e.satReserved[i] == 1)
            continue;
        // The carrier plan and the per-satellite tables exist for 1..203
        // only; a larger id is written with unused carriers and no state.
        const bool known = IsSatIndex(sat);
        int32_t freq[3];
        m_carriers.Get(sat, freq);
        Put<uint8_t>(out, 224 + i, e.satId[i]);
        Put<uint8_t>(out, 264 + i, static_cast<uint8_t>(e.satElevation[i]));
        Put<int32_t>(out, 304 + 4 * i, e.satWord[i]);
        double cycles[3];
        for (int f = 0; f < 3; ++f) {
            Put<uint8_t>(out, 464 + 40 * f + i, e.sigFlags[f][i]);
            Put<uint8_t>(out, 584 + 40 * f + i, e.sigAux[f][i]);
            Put<uint8_t>(out, 784 + 40 * f + i, e.snr[f][i]);
            Put<uint8_t>(out, 904 + 40 * f + i, known ? m_lockMarker[f][sat] : 0);
            // Each frequency takes 160 bytes, 40 entries of 4 bytes: entry 5 of the second
            // frequency lies at 1024 + 160 + 20 = 1204.
            Put<int32_t>(out, 1024 + 160 * f + 4 * i, freq[f]);
            // Code and carrier blocks of 320 bytes alternate, hence the 640 stride: first code at
            // 3264, first carrier at 3584, second code at 3904.
            Put<double>(out, 3264 + 640 * f + 8 * i, e.code[f][i]);
            // Whole cycles booked by earlier steps come off after scaling, because the sums count
            // cycles and not raw units. A raw carrier of -25600 scales to 100 cycles, and with a
            // sum of 3 is written as 97.
            cycles[f] = scale * e.carrier[f][i] - (known ? m_cycleSum[f][sat] : 0);
            Put<double>(out, 3584 + 640 * f + 8 * i, cycles[f]);
        }

        uint8_t deviation = JitterValueOf(sat);
        uint8_t sigma = JitterSigmaOf(sat);
        // Only carriers whose step residual lay near a whole cycle this epoch
        // feed the jitter, and without both carrier frequencies the
        // geometry-free value would be a division by zero: the stored
        // estimate stands then.
        if (known && m_fracOk[0][sat] == 1 && m_fracOk[1][sat] == 1 && freq[0] != 0 && freq[1] != 0) {
            // Cycles over frequency give seconds, so the range and the clocks cancel in the
            // difference and x (m) keeps the ionosphere and a constant ambiguity part.
            const double x = (cycles[0] / freq[0] - cycles[1] / freq[1]) * kLightSpeed;
            UpdateJitter(sat, x, deviation, sigma);
        }
        Put<uint8_t>(out, 704 + i, deviation);
        Put<uint8_t>(out, 744 + i, sigma);
    }
}

void CStepFilter::WriteStep(tag_StepModel& out, bool solved, double t, int m, double sigma, double pdop,
                            double clock, double stepLength, double verticalStep, const double* covariance)
{
    // A failed step ends the run: the type goes to 1 and both counts to zero, so later steps count
    // afresh. The kept step time and the accumulated covariance are not touched here. The float
    // zero at offset 32 clears the same four bytes that a solved step fills with the integer m.
    if (!solved) {
        m_stepType = 1;
        m_stepValid = 0;
        m_acceptedSteps = 0;
        m_smoothCount = 0;
        m_stepReady = 1;
        m_stepFlag = 0;
        Put<int32_t>(out, 12, 0);
        Put<int32_t>(out, 24, 0);
        Put<int32_t>(out, 28, 0);
        Put<float>(out, 32, 0.0f);
        return;
    }
    m_keptStepTime = t;
    m_lastStepTime = t;
    // First estimate of the position sigma; it stands only if no covariance is given or the
    // accumulated variances do not sum above zero.
    Put<float>(out, 48, static_cast<float>(sigma * pdop));
    Put<float>(out, 52, static_cast<float>(pdop));
    Put<int32_t>(out, 24, m_acceptedSteps);
    Put<int32_t>(out, 28, m_smoothCount);
    Put<double>(out, 88, clock);
    Put<double>(out, 64, stepLength);
    Put<double>(out, 72, m_keptStepTime);
    Put<double>(out, 80, verticalStep);
    Put<int32_t>(out, 32, m);
    if (covariance == nullptr)
        return;
    // The step position is a sum of steps, so their covariances are added as for independent
    // errors and the reported uncertainty grows with each step.
    for (int k = 0; k < 6; ++k)
        m_covAccum[k] += covariance[k];
    // The first three terms are the x, y and z variances. If each has grown to 0.0012, the sum is
    // 0.0036 and offset 48 receives 0.06 m.
    const double position = m_covAccum[0] + m_covAccum[1] + m_covAccum[2];
    if (position > 0.0)
        Put<float>(out, 48, static_cast<float>(std::sqrt(position)));
    for (int k = 0; k < 6; ++k)
        Put<float>(out, 96 + 4 * k, static_cast<float>(m_covAccum[k]));
}

void CStepFilter::WriteVelocity(tag_StepModel& out, const double velocity[4], const float covariance[6])
{
    // Scaling comes before truncation, so 1.2345 is stored as 1234 and -1.2345 as -1234. SolveStep
    // passes the acceleration as the fourth value.
    for (int k = 0; k < 4; ++k)
        Put<int32_t>(out, 192 + 4 * k, TruncateToInt32(velocity[k] * 1000.0));
    for (int k = 0; k < 6; ++k)
        Put<float>(out, 120 + 4 * k, covariance[k]);
}

}  // namespace kinra
