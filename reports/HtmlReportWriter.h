// The single-page XHTML report writer of the static baseline, network
// adjustment and observation quality reports: a page frame (head with the
// built-in style sheet or the user's "ReportStyle.dat", two centred
// containers), headings, tables with alternating row classes, notes and
// BMP pictures embedded as base64 data. It knows nothing of GNSS data: the
// callers choose texts and number formats.
//
// Escaping: the title, headings and notes are plain text and are escaped
// here. Cells are written as given, because callers put markup in them on
// purpose (line breaks, pictures); a caller escapes a name that comes from
// a file with EscapeHtml (reports/ReportText.h) before it becomes a cell.
//
// Every literal ends its line with CR LF, as the pages have always been
// written; the page itself is UTF-8.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

class CHtmlReportWriter {
public:
    // width: page width in pixels (920 for the baseline and quality reports,
    // 1000 for the adjustment report). styleFilePath: full path of
    // "ReportStyle.dat"; when it can be read, its contents replace the
    // built-in style element of the page.
    CHtmlReportWriter(std::string title, std::string folder, std::string styleFilePath, int width);
    // Ends the page when it is still open.
    ~CHtmlReportWriter();
    CHtmlReportWriter(const CHtmlReportWriter&) = delete;
    CHtmlReportWriter& operator=(const CHtmlReportWriter&) = delete;

    // Creates (or truncates) GetFilePath() and writes the head and the
    // opening containers. False, with no file left behind, when the file
    // cannot be created (missing folder, no permission).
    bool BeginPage();

    // Level 0 h1, 1 h2, 2 h3, any other h4.
    void WriteHeading(std::string_view text, int level);
    // Table kind 0 is an "info" table, any other kind a "normal" one. Both
    // restart the row alternation.
    void BeginTable(std::string_view heading, int kind, int headingLevel);
    void BeginPlainTable(int kind);
    void BeginTitleRow();
    // Row kind 0 plain, 1 key row, 2 alternating (every second counted row
    // grey), any other kind an empty class.
    void BeginRow(int kind);
    // Cell kind 0 plain, 1 "fail", 2 "name_row", any other an empty class.
    void WriteCell(std::string_view text, int kind);
    void WriteHeaderCell(std::string_view text);
    void EndRow();          // counts the row for the alternation
    void EndRowNoCount();   // title rows
    // separator 1 adds a thin rule below the table.
    void EndTable(int separator);
    void WriteEndNote(std::string_view text);
    void WriteTableNote(std::string_view text);
    // bmp: a complete BMP file (file header, info header, pixels).
    void WriteImage(std::span<const uint8_t> bmp);
    void WriteImageCell(std::span<const uint8_t> bmp);
    // Closes the containers and the file. False when any write of the page
    // failed (disk full), so a caller never opens a truncated report as if
    // it were whole; false too when no page is open.
    bool EndPage();

    // Folder joined with the title as one file-name component plus ".html".
    std::string GetFilePath() const;
    // 95 % of the page width, truncated: the width of the report pictures.
    int GetContentWidth() const { return static_cast<int>(m_width * 0.95); }

    // Standard base64 with a CR LF after every 19 full groups (76
    // characters), the padded last group counted in no line.
    static std::string EncodeBase64(std::span<const uint8_t> bytes);

private:
    std::string BuiltInStyle() const;
    void LoadStyleFile();
    void Put(std::string_view text);

    std::string m_title;
    std::string m_folder;
    std::string m_styleFilePath;
    std::string m_styleText;
    int m_width = 0;
    int m_rowCounter = 0;
    std::ofstream m_file;
};
