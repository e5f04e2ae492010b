// The frame-page writer of the loop-closure and trajectory reports: a
// frameset file that shows a contents page beside the report page, numbered
// headings with anchors and their contents links, tables laid out on a grid
// of row and column spans, and pictures drawn off-screen and saved as BMP
// files beside the pages. Destroying the writer finishes both pages and
// opens the frameset.
//
// The page files belong to the writer, so two frame reports may be written
// side by side. Pages are written as a Windows text-mode file would be: every
// "\n" ends up as CR LF. Each page names UTF-8 as its encoding in its head.
//
// Escaping: the title, headings and picture sources are plain text and are
// escaped here. Cell texts are written as given, because the report sections
// put markup in them on purpose ("<br>" in a header); a section escapes a
// name that comes from a file with EscapeHtml (reports/ReportText.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsideFile.h"

namespace platform {
class Canvas;
class CairoCanvas;
}  // namespace platform

class CHtmlFrameDoc {
public:
    // Shows the finished report; the default hands the frameset to the
    // desktop's default application.
    using Opener = std::function<void(const std::string& framesetPath)>;
    static void OpenInBrowser(const std::string& framesetPath);

    // Usable grid of a table: rows 1-4095, columns 1-25.
    static constexpr int kGridRows = 4096;
    static constexpr int kGridColumns = 26;

    explicit CHtmlFrameDoc(Opener opener = OpenInBrowser);
    // Finishes the pages and opens the frameset, also after a section that
    // ended in an exception; nothing is opened when Begin failed.
    ~CHtmlFrameDoc();
    CHtmlFrameDoc(const CHtmlFrameDoc&) = delete;
    CHtmlFrameDoc& operator=(const CHtmlFrameDoc&) = delete;

    // Creates the folder (one level) and writes the frameset file
    // (folder/title.html), the head of the report page (prefix +
    // "Report.html") and of the contents page (prefix + "Contents.html").
    // The title is also the frameset's file name, as one sanitised
    // component. False when a page cannot be created; the writer then
    // writes nothing and opens nothing.
    bool Begin(const std::string& title, const std::string& folder, const std::string& prefix);

    // level 1 a numbered section, 0 a sub-section: an anchor on the report
    // page and a link on the contents page.
    void WriteHeading(int level, std::string_view text);

    void BeginTable(int bordered);
    // One cell at (row, column) spanning rowSpan x columnSpan, rows and
    // columns from 1, written in row order and within a row in column
    // order. Skipped rows and columns are filled with empty cells. A cell
    // outside the grid (or with a position or span below 1) is dropped.
    // header: a TH cell; normalColour 0 writes the text red; alignment
    // 0 left, 1 right, other centre (in a bordered table only).
    void WriteCell(int row, int rowSpan, int column, int columnSpan, std::string_view text, int header,
                   int normalColour, int alignment);
    void EndTable();
    void WriteImage(std::string_view source);

    // A white off-screen canvas of width x height pixels (width even) that
    // stays valid until SaveCanvas; throws std::invalid_argument for a size
    // a picture cannot have.
    platform::Canvas* CreateCanvas(int width, int height);
    // Saves the canvas as folder/name.bmp (16 bits per pixel) and releases
    // it, whether or not the file could be written; false when it was not.
    bool SaveCanvas(const std::string& name);

    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetFramesetPath() const { return m_framesetPath; }
    const std::string& GetReportPagePath() const { return m_reportPath; }
    const std::string& GetContentsPagePath() const { return m_contentsPath; }

private:
    void PutReport(std::string_view text);
    void PutContents(std::string_view text);
    void ClearGrid();
    bool IsCovered(int row, int column) const;
    void Cover(int row, int column);
    void OpenRow(int row);

    Opener m_opener;
    std::unique_ptr<platform::CairoCanvas> m_canvas;
    int m_columnCount = 0;  // largest column of the current table
    int m_currentRow = 0;   // 0: no row open
    std::vector<uint8_t> m_covered;
    int m_sectionAnchor = 0;
    int m_subSectionAnchor = 0;
    int m_lastLevel = 1;
    int m_bordered = 0;
    std::string m_contentsPath;
    std::string m_reportPath;
    std::string m_framesetPath;
    std::string m_folder;
    std::string m_prefix;
    // Both pages are written aside and take their names when the report is
    // finished, so a failed run never leaves a page cut short.
    platform::AsideFile m_reportPage;
    platform::AsideFile m_contentsPage;
};
