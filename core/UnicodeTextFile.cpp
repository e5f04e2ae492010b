#include "core/UnicodeTextFile.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace {

const char* OpenMode(unsigned flags, bool exists) {
    const bool create = flags & CStdioFileEx::kModeCreate;
    const bool keep = flags & CStdioFileEx::kModeNoTruncate;
    const bool write = flags & CStdioFileEx::kModeWrite;
    const bool readWrite = flags & CStdioFileEx::kModeReadWrite;
    if (create && !(keep && exists)) return readWrite ? "w+b" : "wb";
    if (write || readWrite) return "r+b";
    return "rb";
}

}  // namespace

CStdioFileEx::CStdioFileEx(const std::string& path, unsigned flags) { Open(path, flags); }

CStdioFileEx::~CStdioFileEx() { Close(); }

void CStdioFileEx::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool CStdioFileEx::Open(const std::string& path, unsigned flags) {
    Close();
    const bool reading = !(flags & (kModeCreate | kModeWrite | kModeReadWrite));
    m_isUnicode = reading && !(flags & kTypeBinary) && IsUnicodeFile(path);
    m_openFlags = flags;
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    const bool exists = probe != nullptr;
    if (probe) std::fclose(probe);
    m_file = std::fopen(path.c_str(), OpenMode(flags, exists));
    return m_file != nullptr;
}

bool CStdioFileEx::ReadString(std::string& line) {
    if (!m_file) return false;
    const bool ok = m_isUnicode ? ReadUnicodeLine(line) : ReadNarrowLine(line);
    if (ok) line = platform::Trim(line);
    return ok;
}

bool CStdioFileEx::ReadUnicodeLine(std::string& line) {
    if (std::ftell(m_file) == 0) {
        unsigned char mark[2];
        if (std::fread(mark, 1, 2, m_file) != 2) return false;
    }
    constexpr size_t kMaxChars = 4095;
    std::string units;
    size_t count = 0;
    unsigned char u[2];
    while (count < kMaxChars && std::fread(u, 1, 2, m_file) == 2) {
        units.append(reinterpret_cast<const char*>(u), 2);
        ++count;
        if (u[0] == '\n' && u[1] == 0) break;
    }
    if (count == 0) return false;
    line = platform::Utf16LeToUtf8(
        std::span(reinterpret_cast<const std::uint8_t*>(units.data()), units.size()));
    return true;
}

bool CStdioFileEx::ReadNarrowLine(std::string& line) {
    std::string bytes;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n') break;
        bytes += static_cast<char>(c);
    }
    if (!any) return false;
    if (m_fileCodePage == kCodePageGbk)
        line = platform::GbkToUtf8(bytes);
    else if (m_fileCodePage == kCodePageUtf8)
        line = bytes;
    else
        line = platform::LegacyToUtf8(bytes);
    return true;
}

void CStdioFileEx::WriteString(const std::string& text) {
    if (!m_file) return;
    if (m_openFlags & kModeWriteUnicode) {
        if (std::ftell(m_file) == 0) std::fwrite("\xFF\xFE", 1, 2, m_file);
        const std::vector<std::uint8_t> utf16 = platform::Utf8ToUtf16Le(text);
        std::fwrite(utf16.data(), 1, utf16.size(), m_file);
        return;
    }
    const std::string trimmed = platform::TrimRight(text);
    std::fwrite(trimmed.data(), 1, trimmed.size(), m_file);
    // Text-mode files keep the CR LF line ends of their Windows format.
    const char* lineEnd = (m_openFlags & kTypeBinary) ? "\n" : "\r\n";
    std::fputs(lineEnd, m_file);
}

double CStdioFileEx::ReadDouble(int* readResult) {
    std::string line;
    const bool ok = ReadString(line);
    if (readResult) *readResult = ok ? 1 : 0;
    return platform::TextToDouble(line);
}

int CStdioFileEx::ReadInt() {
    std::string line;
    ReadString(line);
    return static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
}

long CStdioFileEx::ReadLong() {
    std::string line;
    ReadString(line);
    return std::strtol(line.c_str(), nullptr, 10);
}

bool CStdioFileEx::ReadLineEquals(const std::string& expected) {
    std::string line;
    ReadString(line);
    return line == expected;
}

void CStdioFileEx::WriteDouble(double x) { WriteString(platform::Format("%.12f\r\n", x)); }

int64_t CStdioFileEx::Length() const {
    const long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long length = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return length;
}

bool CStdioFileEx::IsEndOfFile() const { return !m_file || std::ftell(m_file) == Length(); }

int CStdioFileEx::GetCharCount() const {
    if (!m_file) return 0;
    const int64_t length = Length();
    return static_cast<int>(m_isUnicode ? (length - 2) / 2 : length);
}

bool CStdioFileEx::IsUnicodeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char mark[2] = {0, 0};
    const bool unicode = std::fread(mark, 1, 2, f) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    std::fclose(f);
    return unicode;
}

int CStdioFileEx::GetDefaultAnsiCodePage() {
    // Narrow text inside Vestrel is UTF-8 whatever the user's locale.
    return kCodePageUtf8;
}
