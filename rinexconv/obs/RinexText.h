// Line formatting and appending for the RINEX writers. Numbers are written
// in the "C" locale whatever the program's locale is.
#pragma once

#include <cstdio>
#include <string>

namespace obsmill {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Appends v exactly as Format("%<width>.<decimals>f", v) would write it (the
// exact binary value rounded half to even, a '-' for every negative value,
// -0.0 included), without the multi-precision path of printf, which
// otherwise takes most of a conversion's time: observation files are mostly
// such numbers.
void AppendFixed(std::string& out, double v, int width, int decimals);
// pads (or keeps) text to width columns
std::string PadRight(std::string text, size_t width);

// Opens an output file for binary appending (see api/OutputFiles.h), writes
// CR LF lines, closes on scope end. A file that cannot be opened or written
// swallows the lines; the failure is noted for the conversion, which then
// leaves no output at all.
class CAppendFile {
public:
    explicit CAppendFile(const std::string& path);
    ~CAppendFile();
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void Line(const std::string& text);

private:
    void Failed();

    std::string m_path;
    std::FILE* m_file;
};

// Switches the calling thread to the "C" locale for the guard's lifetime.
class CCLocaleScope {
public:
    CCLocaleScope();
    ~CCLocaleScope();
    CCLocaleScope(const CCLocaleScope&) = delete;
    CCLocaleScope& operator=(const CCLocaleScope&) = delete;

private:
    void* m_previous;
    void* m_cLocale;
};

}  // namespace obsmill
