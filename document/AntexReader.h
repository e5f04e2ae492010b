// The receiver antenna models of an IGS ANTEX file (version 1.3/1.4 record
// labels): type and radome, GPS L1 (G01) and L2 (G02) north/east/up offsets
// and the non-azimuth-dependent patterns. Other frequencies and the azimuth
// grid are not read; satellite antennas (serial field "sNN", such as
// "BLOCK IIA  G01") are no antennas a receiver stands on and are left out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "document/Antenna.h"

// The heading of the lines of models lacking a frequency, shown when the
// library reads its ANTEX file and after an import.
inline constexpr const char* kAntexLackingText = "下列天线缺少频率数据：\r\n";

class AntexReader {
public:
    // Parses the whole file; a file that cannot be read gives no models,
    // and one that is there tells why (Refusal).
    explicit AntexReader(const std::filesystem::path& path);
    // Parses text already in memory. lacking, when given, receives one line
    // for each model without the offsets of L1 or L2, whose offsets of that
    // frequency are then 0.
    static std::vector<CAntenna> Parse(std::string_view text, std::vector<std::string>* lacking = nullptr);

    bool GetFirst(CAntenna& out);
    bool GetNext(CAntenna& out);
    const std::vector<CAntenna>& Models() const { return m_models; }
    // The lines of the models lacking a frequency, for the user.
    const std::vector<std::string>& LackingFrequencies() const { return m_lacking; }
    // kAntexLackingText and those lines, CR LF ended; empty when none lacks one.
    std::string LackingText() const;
    // Why a file that is there was not read (not a regular file, too large,
    // no ANTEX file); empty when it was read or is missing.
    const std::string& Refusal() const { return m_refusal; }

private:
    std::vector<CAntenna> m_models;
    std::string m_refusal;
    std::vector<std::string> m_lacking;
    size_t m_cursor = 0;
};
