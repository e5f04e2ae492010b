// Line and field reading shared by the RINEX and SP3 readers: bounded
// lines from a text file (LF or CR LF), fixed-column numbers read without
// the user's locale, and header labels.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Longest line kept; the rest of a longer line is read past, so a corrupt
// file cannot make a reader hold an unbounded line.
inline constexpr size_t kRinexMaxLine = 1024;

// One open text file read line by line; the file closes with the object.
class CRinexLineFile {
public:
    CRinexLineFile() = default;
    explicit CRinexLineFile(const std::filesystem::path& path) { Open(path); }
    ~CRinexLineFile() { Close(); }
    CRinexLineFile(const CRinexLineFile&) = delete;
    CRinexLineFile& operator=(const CRinexLineFile&) = delete;

    // False for anything but a regular file (a pipe's open would wait).
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The next line without its line end, at most maxLength characters;
    // false at the end of the file.
    bool ReadLine(std::string& line, size_t maxLength = kRinexMaxLine);
    // Whether the last line read ended with its line end; false when the
    // file stops inside it (a file cut short).
    bool LastLineEnded() const { return m_lastLineEnded; }
    // The line comes back from the next ReadLine (one line at most).
    void PushBack(std::string line);
    // While set, every line read is also appended to the text, with "\n".
    void SetEcho(std::string* text) { m_echo = text; }

private:
    std::FILE* m_file = nullptr;
    std::string* m_echo = nullptr;
    std::string m_pushedBack;
    bool m_hasPushedBack = false;
    bool m_lastLineEnded = true;
    // Bytes read ahead of the lines handed out: lines are cut from whole
    // blocks, and a line longer than the caller wants costs no memory.
    std::vector<char> m_block;
    size_t m_blockPos = 0;
    size_t m_blockEnd = 0;
};

// Columns [start, start + width) of a line (0-based), cut at its end.
std::string_view Columns(std::string_view line, size_t start, size_t width);

// A finite number standing alone in a field (blanks around it allowed,
// Fortran "D" exponents accepted); none for a blank or malformed field.
std::optional<double> ParseDouble(std::string_view field);
std::optional<int> ParseInt(std::string_view field);
// As above, 0 where the field holds no number.
double FieldDouble(std::string_view line, size_t start, size_t width);

// Numbers from files into smaller types without undefined conversions:
// toward zero (or rounded half away from zero), saturated at the type's
// limits; NaN gives 0.
int SaturatingInt(double v);
int RoundedInt(double v);
float SaturatingFloat(double v);

// Whether the header label stands at or after column 61.
bool HasLabel(std::string_view line, std::string_view label);

// Numbers separated by blanks from the start of the text, at most `count`.
int ReadFreeNumbers(std::string_view text, double* out, int count);
