// Process-wide converter parameters: RINEX header texts, marker position,
// antenna offsets and the switches that choose what is written. Every
// CObsmill and every writer reads the one instance; conversions run one at
// a time per process.
#pragma once

#include <cstdint>
#include <string>

namespace obsmill {

class CGlobalParam {
public:
    virtual ~CGlobalParam() = default;

    // Header texts hold at most 19 bytes and are written with "%-20s".
    static constexpr size_t kMaxText = 19;
    static std::string CutText(const std::string& text);

    std::string programName = "TXB";
    std::string agency = "Norvix Technology";
    std::string receiverNumber;
    std::string receiverType = "Norvix";
    std::string receiverVersion = "55.0";
    double approxXyzM[3] = {0.0, 0.0, 0.0};
    double antennaHenM[3] = {0.0, 0.0, 0.0};
    bool outputGps = true;
    bool outputGlonass = true;
    bool outputBds = true;
    bool outputGalileo = true;
    bool outputQzss = true;
    uint32_t obsTypeMask = 0xFFFFFFFFu;
    bool writePseudorange = true;
    bool writePhase = true;
    bool writeStrength = true;
    bool writeDoppler = true;
    int32_t sampleRateS = 0;   // 0: every epoch

    static bool IsAllowedSampleRate(int seconds);
    // Positions and antenna offsets are written as F14.4 header fields: a
    // value fits when it is finite and "%14.4f" takes no more than 14
    // columns (from -99999999.9999 up to 999999999.9999 m).
    static bool FitsHeaderField(double metres);
    static bool FitsHeaderFields(const double (&metres)[3]);
};

// The one instance, created on first use.
CGlobalParam& GlobalParam();
// Back to the defaults of a fresh process (tests).
void ResetGlobalParam();

}  // namespace obsmill
