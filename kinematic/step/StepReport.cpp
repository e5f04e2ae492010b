// The text report of one carrier step: summary lines, then per entry of the
// step record its satellite, frequencies, elevation and residual.
#include "step/StepFilter.h"

#include <cstdio>

namespace kinra {

int FormatSatNumber(uint8_t sat, char out[4])
{
    out[0] = static_cast<char>('0' + sat / 100);
    out[1] = static_cast<char>('0' + sat / 10 % 10);
    out[2] = static_cast<char>('0' + sat % 10);
    out[3] = '\0';
    return 4;
}

namespace {

// One row: five characters per entry.
struct Row {
    char text[5 * kMaxEpochSats + 1] = {};
    int used = 0;

    void Add(const char* cell)
    {
        const int n = std::snprintf(text + used, sizeof text - used, "%5s", cell);
        if (n > 0)
            used += n < static_cast<int>(sizeof text) - used ? n : static_cast<int>(sizeof text) - used - 1;
    }
};

}  // namespace

void CStepFilter::PrintResiduals(const StepReport& r)
{
    if (!m_log.Keeps(0))
        return;
    m_log.Printf(0, "L1 Step-%06d, %10.3lf, Sat:%3d, Slip:%2d, rms:%6.3lf, PDOP:%4.1lf, ", r.step, r.time, r.sats,
                 r.slips, r.rms, r.pdop);
    m_log.Printf(0, "Clock:%7.3lf, Shift: %7.3lf, dh: %7.3lf, h, %7.3lf\n", r.clock, r.shift, r.dh, r.h);
    m_log.Printf(0, "%14s, (xyz): %10.3lf, %6.3lf; %10.3lf, %6.3lf; %10.3lf, %6.3lf\n", "", r.xyz[0], r.sigma[0],
                 r.xyz[1], r.sigma[1], r.xyz[2], r.sigma[2]);
    if (r.record == nullptr)
        return;
    const tag_StepModel& s = *r.record;
    const int count = s.satCount < 0 ? 0 : (s.satCount > kMaxEpochSats ? kMaxEpochSats : s.satCount);
    const uint8_t* flags = s.perSatellite;   // frequency-1 flag bytes at offset 464
    // The frequency row shows the carriers the step's residuals caught off
    // a whole cycle this epoch; without them, the record's own flag bytes.
    const uint8_t* slips = r.slipBits != nullptr ? r.slipBits : flags;
    Row sats, freqs, elevs, resid;
    for (int i = 0; i < count; ++i) {
        char cell[16];
        if (s.satIndex[i] != 0)
            FormatSatNumber(s.satIndex[i], cell);
        else
            std::snprintf(cell, sizeof cell, " ");
        sats.Add(cell);
        const char f[4] = {(slips[i] & 1) ? '1' : '-', (slips[i] & 2) ? '2' : '-', (slips[i] & 4) ? '3' : '-', '\0'};
        freqs.Add(f);
        std::snprintf(cell, sizeof cell, "%5d", s.elevationDeg[i]);
        elevs.Add(cell);
        if (s.satIndex[i] != 0 && flags[i] != 0 && r.residuals != nullptr) {
            const double mm = r.residuals[i] * 1000.0;
            const int v = mm > 99999.0 ? 99999 : (mm < -9999.0 ? -9999 : static_cast<int>(mm));
            std::snprintf(cell, sizeof cell, "%5d", v);
        } else {
            std::snprintf(cell, sizeof cell, "     ");
        }
        resid.Add(cell);
    }
    m_log.Printf(0, "%s\n", sats.text);
    m_log.Printf(0, "%s\n", freqs.text);
    m_log.Printf(0, "%s\n", elevs.text);
    m_log.Printf(0, "%s\n", resid.text);
}

}  // namespace kinra
