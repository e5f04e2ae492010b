// Small shared helpers: fields of text records, parts of file names, bit
// masks, embedded files written to disk and the time-axis step of span bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Field `index` (from 0) of a text record. The text itself is normalised
// first: trimmed, tabs made blanks, runs of blanks made one. A missing field
// is empty; with separator ' ' the fields are the words.
std::string GetField(std::string& text, int index, char separator);
// The field read as a decimal number, locale-independent; empty gives 0.
double GetFieldDouble(std::string& text, int index, char separator);

// Parts of a path; both '/' and '\' separate folders, so paths stored by the
// Windows program split the same way.
bool SameFileName(const std::string& a, const std::string& b);  // name.ext, ignoring case
std::string GetFileTitle(const std::string& path);              // name without extension
std::string GetFileNameExt(const std::string& path);            // name with extension
std::string GetFolderOfPath(const std::string& path);           // folder with its final separator

// Bits are taken modulo 32.
bool IsBitSet(int bit, unsigned mask);
void SetBit(int bit, bool on, int& mask);
int BitMask(int bit);

// Files built into the program by id. The code that embeds a file registers
// it once; WriteFileResource copies it to disk and returns 1, or 0 when the
// id is unknown or the file cannot be written.
void RegisterFileResource(int id, const unsigned char* bytes, size_t size);
int WriteFileResource(int id, const std::string& path);

// Grid step of a time bar for a span: returns the axis caption ("1 小时/格",
// "10 分钟/格", "1 分钟/格", "10 秒/格" or "1 秒/格") and the step in seconds.
std::string TimeAxisStep(int spanSeconds, double& step);

// Where the time-span bar of lists and charts goes: alternating green and
// red segments of one axis step each (pens of width 2) along the middle of
// the box, the axis caption centred above it, the start and end clock times
// at its ends. Colours are COLORREF (0x00BBGGRR); the canvas draws them.
struct TimeSpanSegment {
    int x0, x1, y;
    uint32_t colour;
};
struct TimeSpanBar {
    static constexpr uint32_t kTextColour = 0x00408000;  // RGB(0, 128, 64)
    std::vector<TimeSpanSegment> segments;
    int textY = 0;              // baseline of the three texts
    std::string axisText;       // centred at axisX
    int axisX = 0;
    std::string startText;      // left-aligned at startX
    int startX = 0;
    std::string endText;        // right-aligned at endX
    int endX = 0;
};
// start and end are seconds of week; an end before the start crosses the
// week boundary.
TimeSpanBar LayoutTimeSpan(int left, int top, int right, int bottom, double start, double end,
                           double pixelsPerSecond);
