// Carrier frequencies of the static solver: the per-index carrier table that
// the caller (SetStaticFreq) and GLONASS ephemerides change, and the fixed
// plans by index range that every computation uses: the carriers of epoch
// slots 0-2 in the signal plan the program's readers fill them by.
#pragma once

#include <cstdint>

#include "SatelliteNumbering.h"

namespace basalt {

/// Columns of the carrier table (each holds kSatTableSize doubles).
enum CarrierColumn : int {
    kColF1 = 0, kColF2, kColF3,              // Hz
    kColLambda1, kColLambda2, kColLambda3,   // c/f, metres
    kColWideLane,                            // c/(f1 - f2)
    kColNarrowLane,                          // c/(f1 + f2)
    kColLambda23,                            // c/(f2 - f3)
    kColF1SqOverF2Sq,                        // f1^2/f2^2
    kColF1SqOverF3Sq,                        // f1^2/f3^2
    kColF1SqOverF2F3,                        // f1^2/(f2 f3)
    kColLambda13,                            // c/(f1 - f3)
    kColLambda13Narrow,                      // c/(f1 + f3)
    kCarrierColumns
};

struct CarrierTriple { double f1Hz, f2Hz, f3Hz; };

class CCarrierPlan {
public:
    CCarrierPlan() { FillDefaultCarriers(); }

    /// Default carriers for every index; GLONASS channels back to 0.
    void FillDefaultCarriers();

    /// Writes the three carriers of one index and all derived columns.
    /// Returns false (nothing written) for an index outside 0..800.
    bool SetCarriers(int index, double f1Hz, double f2Hz, double f3Hz);

    /// GLONASS carriers from the ephemeris channel word (k + 7):
    /// 1602 MHz + k 562.5 kHz, 1246 MHz + k 437.5 kHz and a 1000 MHz
    /// placeholder third carrier. False for an index outside 0..800.
    bool SetGlonassChannel(int index, int channelPlus7);

    /// The carriers the solver computes with. Only GLONASS reads the table;
    /// every other range has a fixed plan. False (outputs untouched) for an
    /// index in no range.
    bool CarrierOf(int index, CarrierTriple& out) const;

    double At(CarrierColumn col, int index) const { return m_table[col][index]; }
    int32_t GloChannel(int index) const { return m_gloChannel[index]; }

private:
    void WriteRow(int index, double f1, double f2, double f3, bool withExtraColumns);

    double m_table[kCarrierColumns][kSatTableSize] = {};
    int32_t m_gloChannel[kSatTableSize] = {};
};

}  // namespace basalt
