#include "obsio/RinexText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

bool CRinexLineFile::Open(const std::filesystem::path& path) {
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    m_hasPushedBack = false;
    return m_file != nullptr;
}

void CRinexLineFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool CRinexLineFile::ReadLine(std::string& line, size_t maxLength) {
    line.clear();
    if (!m_file) return false;
    if (m_hasPushedBack) {
        m_hasPushedBack = false;
        line = std::move(m_pushedBack);
        return true;
    }
    // Characters gather in a small buffer and are appended in blocks, read
    // without the stream's lock (one reader per file): reading the large
    // observation files character by character otherwise dominates a solve.
    bool any = false;
    char block[256];
    size_t held = 0, kept = 0;
    int c;
    while ((c = getc_unlocked(m_file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (kept++ >= maxLength) continue;
        block[held++] = static_cast<char>(c);
        if (held == sizeof block) {
            line.append(block, held);
            held = 0;
        }
    }
    line.append(block, held);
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

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view field) {
    field = TrimBlanks(field);
    if (field.empty() || field.size() > 64) return std::nullopt;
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
