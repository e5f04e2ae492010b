#include "step/CarrierJitter.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {
// A jump larger than this starts the window again: a slip or a new arc.
constexpr double kRestartJumpM = 0.1;
// A window spread at or above this (mm) is a disturbed window and does not
// replace an estimate already held.
constexpr double kSigmaKeepMm = 20.0;
}  // namespace

void CarrierJitter::Reset()
{
    std::memset(this, 0, sizeof *this);
    reference = 0.0;
    restart = 1;
}

uint8_t CarrierJitter::Update(int s, double x)
{
    if (std::fabs(x - reference) > kRestartJumpM || s != satellite) {
        reference = x;
        mean = 0;
        count = 0;
        sigma = 0;
        lastDeviation = 0;
        satellite = static_cast<uint8_t>(s);
        restart = 1;
    }
    // Within 0.1 m of the reference, so b lies in 0..200.
    const double b = (x - reference) * 1000.0 + 100.0;
    samples[count] = static_cast<uint8_t>(static_cast<int>(b));
    ++count;
    if (count == kWindow)
        restart = 0;

    if (count == kWindow || (count > 1 && restart != 0)) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += samples[i];
        const int m = sum / count;
        double ss = 0.0;
        for (int i = 0; i < count; ++i) {
            const double d = samples[i] - m;
            ss += d * d;
        }
        const double sd = std::sqrt(ss / (count - 1)) + 1.0;
        if (sd < kSigmaKeepMm || sigma == 0) {
            mean = static_cast<uint8_t>(m);
            sigma = static_cast<uint8_t>(static_cast<int>(sd));
        }
        count = static_cast<uint8_t>(count % kWindow);
    }

    const double centre = mean != 0 ? mean : 100.0;
    const double dev = std::fabs(b - centre);
    lastDeviation = dev >= 256.0 ? 255 : static_cast<uint8_t>(static_cast<int>(dev));
    return lastDeviation;
}

}  // namespace kinra
