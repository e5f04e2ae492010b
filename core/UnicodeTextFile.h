// A line-oriented text file that reads narrow files (UTF-8, or GBK as the
// Windows program wrote them) and UTF-16 little-endian files with the mark
// FF FE alike, and writes narrow or UTF-16 files. Lines handed out and taken
// in are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CStdioFileEx {
public:
    // Open flags, valued as the Windows program passed them.
    static constexpr unsigned kModeRead = 0x0000;
    static constexpr unsigned kModeWrite = 0x0001;
    static constexpr unsigned kModeReadWrite = 0x0002;
    static constexpr unsigned kModeCreate = 0x1000;
    static constexpr unsigned kModeNoTruncate = 0x2000;
    static constexpr unsigned kTypeText = 0x4000;
    static constexpr unsigned kTypeBinary = 0x8000;
    static constexpr unsigned kModeWriteUnicode = 0x20000;  // write UTF-16 with the mark FF FE

    // Code pages of narrow file text.
    static constexpr int kCodePageUnknown = -1;
    static constexpr int kCodePageGbk = 936;
    static constexpr int kCodePageUtf8 = 65001;

    CStdioFileEx() = default;
    CStdioFileEx(const std::string& path, unsigned flags);  // see IsOpen()
    ~CStdioFileEx();
    CStdioFileEx(const CStdioFileEx&) = delete;
    CStdioFileEx& operator=(const CStdioFileEx&) = delete;

    // Opening a text file for reading finds out whether it is UTF-16.
    bool Open(const std::string& path, unsigned flags);
    bool IsOpen() const { return m_file != nullptr; }
    void Close();

    // One line without its line end, trimmed at both ends; false at the end.
    // A UTF-16 file gives at most 4095 characters per call; an unpaired
    // surrogate becomes U+FFFD. A narrow line that is not UTF-8 is read as
    // GBK unless the file code page says UTF-8.
    bool ReadString(std::string& line);
    // Narrow file: the text trimmed on the right and one line end (CR LF in
    // text mode, LF in binary mode). UTF-16 writing: the text converted, as
    // it stands, after the mark FF FE at the start of the file.
    void WriteString(const std::string& text);

    double ReadDouble(int* readResult = nullptr);  // one line as a decimal number
    int ReadInt();
    long ReadLong();
    bool ReadLineEquals(const std::string& expected);
    void WriteDouble(double x);                     // "%.12f" and a line end

    bool IsEndOfFile() const;
    // Length in bytes; for a UTF-16 file in characters after the mark; 0
    // without an open file.
    int GetCharCount() const;
    void SetFileCodePage(int codePage) { m_fileCodePage = codePage; }
    bool IsUnicode() const { return m_isUnicode; }

    // True when the file starts with FF FE.
    static bool IsUnicodeFile(const std::string& path);
    // The code page of the program's narrow text: always UTF-8 here.
    static int GetDefaultAnsiCodePage();

private:
    bool ReadUnicodeLine(std::string& line);
    bool ReadNarrowLine(std::string& line);
    int64_t Length() const;

    std::FILE* m_file = nullptr;
    unsigned m_openFlags = 0;
    bool m_isUnicode = false;
    int m_fileCodePage = kCodePageUnknown;
};
