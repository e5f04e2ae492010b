#include "obsio/RinexText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/RegularFile.h"

bool CRinexLineFile::Open(const std::filesystem::path& path) {
    Close();
    m_file = platform::OpenRegularFile(path);
    m_hasPushedBack = false;
    m_lastLineEnded = true;
    // Blocks go straight from the file into m_block, not through a second buffer.
    if (m_file) std::setvbuf(m_file, nullptr, _IONBF, 0);
    return m_file != nullptr;
}

void CRinexLineFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_blockPos = m_blockEnd = 0;
}

bool CRinexLineFile::ReadLine(std::string& line, size_t maxLength) {
    line.clear();
    if (!m_file) return false;
    if (m_hasPushedBack) {
        m_hasPushedBack = false;
        line = std::move(m_pushedBack);
        return true;
    }
    // Lines are cut from blocks: reading the large observation files
    // character by character otherwise dominates a solve.
    constexpr size_t kBlockSize = 16 * 1024;
    if (m_block.size() != kBlockSize) m_block.resize(kBlockSize);
    bool any = false;
    m_lastLineEnded = false;
    for (;;) {
        if (m_blockPos == m_blockEnd) {
            m_blockPos = 0;
            m_blockEnd = std::fread(m_block.data(), 1, m_block.size(), m_file);
            if (m_blockEnd == 0) break;
        }
        any = true;
        const char* start = m_block.data() + m_blockPos;
        const size_t available = m_blockEnd - m_blockPos;
        const auto* end = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t length = end ? size_t(end - start) : available;
        if (line.size() < maxLength) line.append(start, std::min(length, maxLength - line.size()));
        m_blockPos += end ? length + 1 : length;
        if (end) {
            m_lastLineEnded = true;
            break;
        }
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (m_echo) {
        m_echo->append(line);
        m_echo->push_back('\n');
    }
    return true;
}

std::string_view Columns(std::string_view line, size_t start, size_t width) {
    if (start >= line.size()) return {};
    return line.substr(start, width);
}

namespace {

// A digit, a sign or a point, which no locale counts as white space.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

std::string_view TrimBlanks(std::string_view s) {
    // Blanks first without the library call: fields are padded with them,
    // and a number's own characters end the trimming at once.
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && !IsNumberChar(s.front()))
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    if (!s.empty() && !IsNumberChar(s.back()))
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Plain decimals ("-12345678.123") of at most 15 digits are most of a
// RINEX file: digits and 10^k are exact doubles, so one division gives the
// correctly rounded value that from_chars gives. False for anything else,
// which from_chars then reads.
bool ParsePlainDecimal(std::string_view field, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = field[0] == '-';
    if (negative || field[0] == '+') ++i;
    uint64_t digits = 0;
    int count = 0;
    int decimals = -1;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + uint64_t(c - '0');
            if (++count > 15) return false;
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0 && count > 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || decimals == 0) return false;
    const double v = double(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
    value = negative ? -v : v;
    return true;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view field) {
    field = TrimBlanks(field);
    if (field.empty() || field.size() > 64) return std::nullopt;
    if (double v = 0.0; ParsePlainDecimal(field, v)) return v;
    char buf[65];
    size_t n = 0;
    for (char c : field) buf[n++] = (c == 'D' || c == 'd') ? 'E' : c;
    const char* first = buf;
    if (*first == '+') ++first;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(first, buf + n, v);
    if (ec != std::errc() || end != buf + n || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> ParseInt(std::string_view field) {
    field = TrimBlanks(field);
    if (field.empty()) return std::nullopt;
    if (field.front() == '+') field.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return v;
}

int SaturatingInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int RoundedInt(double v) { return SaturatingInt(std::round(v)); }

float SaturatingFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

double FieldDouble(std::string_view line, size_t start, size_t width) {
    return ParseDouble(Columns(line, start, width)).value_or(0.0);
}

bool HasLabel(std::string_view line, std::string_view label) {
    return line.size() > 60 && line.find(label, 60) != std::string_view::npos;
}

int ReadFreeNumbers(std::string_view text, double* out, int count) {
    int n = 0;
    size_t pos = 0;
    while (n < count) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const auto v = ParseDouble(text.substr(pos, end - pos));
        if (!v) break;
        out[n++] = *v;
        pos = end;
    }
    return n;
}

void CRinexLineFile::PushBack(std::string line) {
    m_pushedBack = std::move(line);
    m_hasPushedBack = true;
}
