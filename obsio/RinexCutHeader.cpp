#include "obsio/RinexCutHeader.h"

#include "obsio/RinexText.h"
#include "platform/Text.h"

namespace {

constexpr const char* kFirstObsLabel = "TIME OF FIRST OBS";
constexpr const char* kLastObsLabel = "TIME OF LAST OBS";
// 5I6 and F13.7: the columns a time line's date and time take.
constexpr size_t kTimeColumns = 43;

}  // namespace

std::string WithRecordTime(std::string_view line, const RinexRecordTime& t) {
    std::string out = platform::Format("%6d%6d%6d%6d%6d%13.7f", t.year, t.month, t.day, t.hour, t.minute, t.second);
    // A second that needs more than its field (an absurd record) would push
    // the label out of its columns: the line stays as the file wrote it.
    if (out.size() != kTimeColumns || line.size() < kTimeColumns) return std::string(line);
    out.append(line.substr(kTimeColumns));
    return out;
}

void RinexCutHeader::WritePieceHeader(std::FILE* piece, const std::string& headerText, const RinexRecordTime& first) {
    m_lastObsOffset = -1;
    m_last = first;
    std::string text;
    text.reserve(headerText.size());
    size_t at = 0;
    while (at < headerText.size()) {
        const size_t end = headerText.find('\n', at);
        const size_t next = end == std::string::npos ? headerText.size() : end + 1;
        std::string_view line(headerText.data() + at, (end == std::string::npos ? headerText.size() : end) - at);
        if (HasLabel(line, kFirstObsLabel)) {
            text += WithRecordTime(line, first);
        } else if (HasLabel(line, kLastObsLabel)) {
            m_lastObsOffset = static_cast<long>(text.size());
            m_lastObsLine = std::string(line);
            text += line;
        } else {
            text += line;
        }
        if (end != std::string::npos) text += '\n';
        at = next;
    }
    std::fwrite(text.data(), 1, text.size(), piece);
}

void RinexCutHeader::FinishPiece(std::FILE* piece) {
    if (m_lastObsOffset < 0) return;
    const std::string line = WithRecordTime(m_lastObsLine, m_last);
    const long end = std::ftell(piece);
    if (end >= 0 && std::fseek(piece, m_lastObsOffset, SEEK_SET) == 0) {
        std::fwrite(line.data(), 1, line.size(), piece);
        std::fseek(piece, end, SEEK_SET);
    }
    m_lastObsOffset = -1;
}
