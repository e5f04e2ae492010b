/*
 * Turns ANTEX text into antenna models with a line-by-line state machine. The constructor reads
 * the file, checks for the version record and hands the text to Parse, which recognises lines by
 * their labels and gathers values in an AntexState. The end of an antenna turns that state into a
 * model, if it qualifies, and clears it for the next. Models lacking one frequency are still
 * delivered, with a line for the user noting the gap.
 */
#include "document/AntexReader.h"

#include <array>
#include <cctype>
#include <cmath>

#include "document/LibraryFiles.h"
#include "obsio/RinexText.h"

namespace {

// The cut has to leave room for a whole pattern line, which needs 8 + 19 x 8 = 160 columns.
constexpr size_t kMaxAntexLine = 399;
constexpr const char* kVersionLabel = "ANTEX VERSION / SYST";
constexpr int kPatternValues = 19;  // zenith 0 to 90 degrees by 5

// The frequency blocks that are read.
struct FrequencyBlock {
    bool inside = false;
    // Tells real zero offsets from absent ones. The pattern has no such flag and simply stays 0
    // when its line is absent.
    bool offsetsSeen = false;
    std::array<double, 3> offset{};
    std::array<double, kPatternValues> pattern{};
};

struct AntexState {
    bool insideAntenna = false;
    bool typeSeen = false;
    bool satellite = false;
    std::string type;
    FrequencyBlock g01, g02;

    // Null outside a G01 or G02 block, which is how the values of other frequencies are passed
    // over.
    FrequencyBlock* Block() { return g01.inside ? &g01 : g02.inside ? &g02 : nullptr; }
};

bool Has(std::string_view line, std::string_view label) { return line.find(label) != std::string_view::npos; }

// A satellite antenna's serial field holds its system letter and number
// ("G01", "R24"); a receiver antenna's is blank or its own serial number.
bool IsSatelliteSerial(std::string_view line) {
    std::string_view serial = Columns(line, 20, 20);
    while (!serial.empty() && serial.back() == ' ') serial.remove_suffix(1);
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // The whole field must be one capital letter and two digits: "G01" matches, "12345" and a
    // blank field do not.
    return serial.size() == 3 && serial[0] >= 'A' && serial[0] <= 'Z' && digit(serial[1]) && digit(serial[2]);
}

std::string LackingLine(const AntexState& s) {
    std::string name = s.type;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Parse calls this only when exactly one frequency is absent, so seeing G01 means that G02 is
    // the one lacking.
    return name + (s.g01.offsetsSeen ? ": 缺少 L2 (G02) 数据，L2 偏移按 0 计" : ": 缺少 L1 (G01) 数据，L1 偏移按 0 计");
}

void ParseOffsets(std::string_view line, FrequencyBlock& block) {
    // The fields begin at columns 0, 10 and 20, which puts north, east and up at entries 0, 1 and
    // 2.
    for (size_t i = 0; i < 3; ++i) block.offset[i] = FieldDouble(line, 10 * i, 10);
    block.offsetsSeen = true;
}

// "   NOAZI" fills columns 1-8; the values stand in F8.2 fields after it.
void ParsePattern(std::string_view line, FrequencyBlock& block) {
    // The value for zenith 0 begins at column 8, and the one for 90 degrees (k = 18) at column
    // 152.
    for (size_t k = 0; k < kPatternValues; ++k) block.pattern[k] = FieldDouble(line, 8 + 8 * k, 8);
}

// mm to m, cut toward zero at 0.1 mm. The file's values have two decimals,
// so a tenth that binary arithmetic lands just below (66.2 x 10 as
// 661.99...) still counts as whole.
double CutToTenthMm(double upMm) {
    // 66.27 mm gives 662 tenths and so 0.0662 m; -66.27 gives -0.0662.
    const double tenths = std::trunc(std::fabs(upMm) * 10.0 + 1e-6);
    // Without this, a small negative value such as -0.05 would come out as -0.0 through copysign.
    if (tenths == 0.0) return 0.0;
    return std::copysign(tenths, upMm) / 10000.0;
}

CAntenna BuildModel(const AntexState& s) {
    CAntenna a;
    // The name is the full 20-column field, trailing blanks included; only LackingLine trims it.
    a.name = s.type;
    for (size_t i = 0; i < 3; ++i) {
        a.l1Offset[i] = s.g01.offsetsSeen ? s.g01.offset[i] : 0.0;
        a.l2Offset[i] = s.g02.offsetsSeen ? s.g02.offset[i] : 0.0;
    }
    for (size_t k = 0; k < kPatternValues; ++k) {
        a.l1Pattern[k] = s.g01.pattern[k];
        a.l2Pattern[k] = s.g02.pattern[k];
    }
    // The mean of both frequencies where both are present, otherwise the one there is: 66.0 and
    // 60.5 give 63.25 mm, and h0 becomes 0.0632 m. R0 and h1 keep their default of 0.
    const double up = s.g01.offsetsSeen && s.g02.offsetsSeen ? (s.g01.offset[2] + s.g02.offset[2]) / 2
                      : s.g01.offsetsSeen                    ? s.g01.offset[2]
                                                             : s.g02.offset[2];
    a.h0 = CutToTenthMm(up);
    return a;
}

}  // namespace

AntexReader::AntexReader(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadLibraryFile(path, &m_refusal);
    if (!text) return;
    // Every ANTEX file opens with this record; a file without it is of
    // another kind, whose lines could only be taken for antennas by chance.
    if (text->find(kVersionLabel) == std::string::npos) {
        m_refusal = std::string("不是ANTEX文件（没有“") + kVersionLabel + "”记录）";
        return;
    }
    // Reached only with an accepted text, so after a refusal both lists stay empty.
    m_models = Parse(*text, &m_lacking);
}

std::vector<CAntenna> AntexReader::Parse(std::string_view text, std::vector<std::string>* lacking) {
    std::vector<CAntenna> models;
    AntexState s;
    for (const std::string& whole : SplitLibraryLines(text)) {
        const std::string_view line = std::string_view(whole).substr(0, kMaxAntexLine);
        // The first matching label decides, and a line matching none is ignored. "START OF FREQ
        // RMS" does not contain "START OF FREQUENCY", so the offsets and patterns of an RMS
        // section find no open block and cannot overwrite the real ones.
        if (Has(line, "START OF ANTENNA")) {
            s.insideAntenna = true;
        } else if (Has(line, "END OF ANTENNA")) {
            // A model needs the start record, a type line and offsets for at least one of the two
            // frequencies.
            if (s.insideAntenna && s.typeSeen && !s.satellite && (s.g01.offsetsSeen || s.g02.offsetsSeen)) {
                models.push_back(BuildModel(s));
                if (lacking && !(s.g01.offsetsSeen && s.g02.offsetsSeen)) lacking->push_back(LackingLine(s));
            }
            // Cleared even when no model was made; otherwise flags and values of this antenna
            // would carry over into the next.
            s = AntexState{};
        } else if (Has(line, "TYPE / SERIAL NO")) {
            s.type = std::string(line.substr(0, 20));
            s.typeSeen = true;
            s.satellite = IsSatelliteSerial(line);
        } else if (Has(line, "NOAZI")) {
            if (FrequencyBlock* b = s.Block()) ParsePattern(line, *b);
        } else if (Has(line, "NORTH / EAST / UP")) {
            if (FrequencyBlock* b = s.Block()) ParseOffsets(line, *b);
        } else if (Has(line, "START OF FREQUENCY")) {
            if (Has(line, "G01"))
                s.g01.inside = true;
            else if (Has(line, "G02"))
                s.g02.inside = true;
        } else if (Has(line, "END OF FREQUENCY")) {
            // Only the inside flags are cleared; the values gathered must last until the antenna
            // ends.
            s.g01.inside = s.g02.inside = false;
        }
    }
    return models;
}

std::string AntexReader::LackingText() const {
    if (m_lacking.empty()) return {};
    std::string text = kAntexLackingText;
    for (const std::string& line : m_lacking) text += line + "\r\n";
    return text;
}

bool AntexReader::GetFirst(CAntenna& out) {
    m_cursor = 0;
    if (m_models.empty()) return false;
    out = m_models.front();
    return true;
}

bool AntexReader::GetNext(CAntenna& out) {
    // Past the end this keeps returning false, leaving out untouched, until GetFirst starts again.
    if (++m_cursor >= m_models.size()) return false;
    out = m_models[m_cursor];
    return true;
}
