/*
 * Builds a two-frame HTML report: a small frameset page, a contents page of links and a report
 * page holding the headings, tables and pictures. Begin must come first, because it fixes the file
 * names and opens both pages; text put while a page is not open is dropped. Headings write to both
 * pages at once from shared anchor counters, so a link and its target agree. Table cells pass
 * through a grid of covered positions that tells where empty filler cells are needed. The
 * destructor writes the closing tags, commits both pages and only then hands the frameset to the
 * opener.
 */
#include "reports/HtmlFrameDoc.h"

#include <filesystem>
#include <sstream>

#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "reports/ReportText.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBanner[] = "AdjReportHeader.gif";
constexpr char kBackToTop[] = "跳至顶部";
constexpr char kContentsTitle[] = "目录";

// Writes as a text-mode stream would, every "\n" as CR LF.
void PutText(platform::AsideFile& out, std::string_view text) {
    // Lets the destructor and the writing methods run after a failed Begin without testing for it
    // themselves.
    if (!out.IsOpen()) return;
    platform::CrLfWriter(out.Stream()).Write(text);
}

}  // namespace

void CHtmlFrameDoc::OpenInBrowser(const std::string& framesetPath) { platform::OpenWithDefaultApp(framesetPath); }

// The grid is allocated once at full size, one byte per position, and is only cleared between
// tables.
CHtmlFrameDoc::CHtmlFrameDoc(Opener opener)
    : m_opener(std::move(opener)), m_covered(size_t(kGridRows) * kGridColumns, 0) {}

CHtmlFrameDoc::~CHtmlFrameDoc() {
    // Taken before the closing tags and commits, so a writer whose Begin failed or was never
    // called skips the commits and the opener.
    const bool begun = m_reportPage.IsOpen() && m_contentsPage.IsOpen();
    PutReport(std::string("\n<P><A HREF=\"#Top\"><B>") + kBackToTop + "</B></A></P>\n</FONT>\n</BODY>\n</HTML>");
    PutContents("\n</FONT>\n</BODY>\n</HTML>");
    // The contents page is committed only after the report page succeeded; if either fails, the
    // opener is not called.
    const bool written = begun && m_reportPage.Commit() && m_contentsPage.Commit();
    if (written && m_opener) {
        try {
            m_opener(m_framesetPath);
        } catch (...) {  // a destructor must not throw; the report is written either way
        }
    }
}

bool CHtmlFrameDoc::Begin(const std::string& title, const std::string& folder, const std::string& prefix) {
    // The sanitised prefix is kept because WriteHeading builds its links from it; they must name
    // the same file that is created here.
    m_prefix = ToFileComponent(prefix);
    const std::string contentsName = m_prefix + "Contents.html";
    const std::string reportName = m_prefix + "Report.html";

    m_folder = folder;
    // One trailing separator is dropped, so "out/" becomes "out".
    if (!m_folder.empty() && (m_folder.back() == '\\' || m_folder.back() == '/')) m_folder.pop_back();
    std::error_code ignored;  // an existing folder is simply reused
    // The result is not checked: whether Begin succeeds is decided by opening the files below.
    fs::create_directory(m_folder, ignored);

    const fs::path base(m_folder);
    // The title is used in two forms: sanitised for the file name, HTML-escaped for the text shown
    // in the pages.
    m_framesetPath = (base / (ToFileComponent(title) + ".html")).string();
    m_reportPath = (base / reportName).string();
    m_contentsPath = (base / contentsName).string();
    const std::string safeTitle = EscapeHtml(title);
    // The frames load their pages from the disk themselves: each page names
    // its encoding, or the frames show its Chinese as mojibake.
    const std::string charset(kUtf8CharsetMeta);

    platform::AsideFile frameset(m_framesetPath);
    if (!frameset.IsOpen()) return false;
    // The "%%" comes out as a single percent sign, giving cols="22%,*". The frame sources are bare
    // file names, which works because the three files share one folder.
    PutText(frameset, platform::Format(
                          "<HTML>\n<HEAD>%s<TITLE>%s</TITLE></HEAD>\n<frameset cols=\"22%%,*\">\n<frame "
                          "name=\"contents\" target=\"main\" scrolling =\"auto\" src=\"%s\">\n<frame "
                          "name=\"main\" target=\"contents\" src=\"%s\" scrolling=\"auto\">\n<noframes>\n"
                          "<BODY><P>该报告使用框架，但您的浏览器不支持!</P></BODY>\n</noframes>\n"
                          "</frameset>\n</HTML>",
                          charset.c_str(), safeTitle.c_str(), EscapeHtml(contentsName).c_str(),
                          EscapeHtml(reportName).c_str()));
    // The frameset is complete at this point and is committed at once, while the two pages stay
    // open until the destructor.
    if (!frameset.Commit()) return false;

    if (!m_reportPage.Open(m_reportPath)) return false;
    PutReport(platform::Format("\n<P>\n<CENTER><IMG border=0 src=\"%s\"></CENTER>", kBanner));
    PutReport(platform::Format(
        "<HTML>\n<HEAD>%s<TITLE>%s</TITLE></HEAD>\n<BODY BACKGROUND=\"backgrnd.gif\">\n<A NAME=\"Top\"></A>"
        "<FONT FACE=\"Arial\" SIZE=2><CENTER><FONT SIZE=+3><B>%s</B></Font></CENTER>",
        charset.c_str(), safeTitle.c_str(), safeTitle.c_str()));

    if (!m_contentsPage.Open(m_contentsPath)) {
        // Without its contents page the report page is of no use, so it is given up here and the
        // destructor finds no open pair to commit.
        m_reportPage.Abandon();
        return false;
    }
    PutContents(platform::Format(
        "<HTML>\n<HEAD>%s<TITLE>%s</TITLE><base target=\"main\"></HEAD>\n<BODY BACKGROUND=\"backgrnd.gif\">\n"
        "<FONT FACE=\"Arial\" SIZE=\"2\">\n<FONT SIZE= +1><B><P><A NAME=\"top\">%s</A></B></FONT>",
        charset.c_str(), safeTitle.c_str(), kContentsTitle));
    return true;
}

void CHtmlFrameDoc::PutReport(std::string_view text) { PutText(m_reportPage, text); }
void CHtmlFrameDoc::PutContents(std::string_view text) { PutText(m_contentsPage, text); }

// Section n gets the anchor "n" and its sub-sections "n.1", "n.2" and so on. Two sections with two
// sub-sections under the first give 1, 1.1, 1.2, 2. Any level other than 0 counts as a section,
// but only level 1 puts a back-to-top link before it.
void CHtmlFrameDoc::WriteHeading(int level, std::string_view text) {
    const std::string href = EscapeHtml(m_prefix + "Report.html");
    const std::string safe = EscapeHtml(text);
    if (level != 0) {
        // The first section has nothing above it to return from, so it gets no link or rule.
        if (level == 1 && m_sectionAnchor > 0)
            PutReport(std::string("\n<P><A HREF=\"#Top\"><B>") + kBackToTop + "</B></A>\n<HR WIDTH=\"100%\">");
        ++m_sectionAnchor;
        m_subSectionAnchor = 0;
        // The contents list opens at the first sub-section after a section and closes at the next
        // section; m_lastLevel remembers which case applies.
        PutContents(platform::Format("%s\n<P>\n<B><A href=\"%s#%d\">%s</A></B>", m_lastLevel == 0 ? "\n</ul>" : "",
                                     href.c_str(), m_sectionAnchor, safe.c_str()));
        PutReport(platform::Format("\n<P>\n<FONT SIZE = +2><B><A NAME=\"%d\"></A>%s</B></FONT>\n", m_sectionAnchor,
                                   safe.c_str()));
    } else {
        ++m_subSectionAnchor;
        PutContents(platform::Format("%s\n<li><B><A href=\"%s#%d.%d\">%s</A></B></li>",
                                     m_lastLevel != 0 ? "\n<P>\n<ul>" : "", href.c_str(), m_sectionAnchor,
                                     m_subSectionAnchor, safe.c_str()));
        PutReport(platform::Format("\n<P>\n<FONT SIZE = +1><B><A NAME=\"%d.%d\"></A>%s</B></FONT>", m_sectionAnchor,
                                   m_subSectionAnchor, safe.c_str()));
    }
    m_lastLevel = level;
}

void CHtmlFrameDoc::ClearGrid() { std::fill(m_covered.begin(), m_covered.end(), 0); }

// Row and column count from 1 and must already be in range, since nothing is checked here. Row 2,
// column 3 is element 1 * 26 + 2 = 28.
bool CHtmlFrameDoc::IsCovered(int row, int column) const {
    return m_covered[size_t(row - 1) * kGridColumns + size_t(column - 1)] != 0;
}

void CHtmlFrameDoc::Cover(int row, int column) {
    m_covered[size_t(row - 1) * kGridColumns + size_t(column - 1)] = 1;
}

// There is one grid and one current row for the writer, so a table must be ended before the next
// begins.
void CHtmlFrameDoc::BeginTable(int bordered) {
    m_bordered = bordered != 0 ? 1 : 0;
    PutReport(m_bordered ? "\n<P>\n<TABLE BORDER BORDERCOLOR=#808080 CELLPADDING=2>"
                         : "\n<P>\n<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\">");
    m_currentRow = 0;
    m_columnCount = 0;
    ClearGrid();
}

void CHtmlFrameDoc::EndTable() {
    PutReport("\n</TR>\n</TABLE>");
    m_currentRow = 0;
    m_columnCount = 0;
    m_bordered = 0;
    ClearGrid();
}

// Rows can only move forward. With row 2 open, a cell for row 5 closes row 2, writes empty rows 3
// and 4, then opens row 5.
void CHtmlFrameDoc::OpenRow(int row) {
    if (row <= m_currentRow) return;  // the cell joins the open row
    if (m_currentRow == 0) {
        PutReport("\n<TR VALIGN=CENTER>");
    } else if (row == m_currentRow + 1) {
        PutReport("\n</TR>\n<TR VALIGN=CENTER>");
    } else {
        PutReport("\n</TR>");
        for (int r = m_currentRow + 1; r < row; ++r) PutReport("\n<TR><TD rowspan=\"1\" colspan=\"1\"></TD></TR>");
        PutReport("\n<TR VALIGN=CENTER>");
    }
    m_currentRow = row;
}

void CHtmlFrameDoc::WriteCell(int row, int rowSpan, int column, int columnSpan, std::string_view text, int header,
                              int normalColour, int alignment) {
    // Positions and spans below 1 would reach outside the grid as surely as
    // ones past its end.
    if (row < 1 || rowSpan < 1 || column < 1 || columnSpan < 1) return;
    // The last row and column touched must stay below the grid sizes: a cell in column 24 may span
    // 2 columns but not 3.
    if (row + rowSpan - 1 >= kGridRows || column + columnSpan - 1 >= kGridColumns) return;
    m_columnCount = std::max(m_columnCount, column);
    // Marks the positions the span takes besides the cell's own, so later rows write no filler
    // there. The browser already reserves that space, and an extra cell would push the row to the
    // right.
    for (int r = row; r < row + rowSpan; ++r)
        for (int c = column; c < column + columnSpan; ++c)
            if (r != row || c != column) Cover(r, c);

    OpenRow(row);
    // After a cell at row 1, column 1 with a row span of 2, a cell at row 2, column 3 needs filler
    // only for column 2. Each filler is marked, so the next cell of the row does not write it
    // again.
    for (int c = 1; c < column; ++c) {
        if (IsCovered(row, c)) continue;
        Cover(row, c);
        PutReport("\n<TD></TD>");
    }

    std::string content(text);
    // A text containing ".jpg" or ".gif" in lower case is taken as a picture source and escaped;
    // other text goes out unchanged, markup included.
    if (content.find(".jpg") != std::string::npos || content.find(".gif") != std::string::npos)
        content = platform::Format("<IMG BORDER=0 SRC=\"%s\">", EscapeHtml(text).c_str());
    const char* colour = normalColour == 0 ? "#FF0000" : "#000000";
    if (header != 0) {
        PutReport(platform::Format("\n<TH ROWSPAN=\"%d\" COLSPAN=\"%d\"><FONT COLOR=\"%s\">%s</FONT></TH>", rowSpan,
                                   columnSpan, colour, content.c_str()));
    } else {
        // Without a border the alignment argument has no effect and the cell is left-aligned.
        const char* align = m_bordered != 1 ? "LEFT" : alignment == 1 ? "RIGHT" : alignment == 0 ? "LEFT" : "CENTER";
        PutReport(platform::Format("\n<TD ROWSPAN=\"%d\" COLSPAN=\"%d\" ALIGN=\"%s\"><FONT COLOR=\"%s\">%s</FONT></TD>",
                                   rowSpan, columnSpan, align, colour, content.c_str()));
    }
    // Without this mark, the next cell of the row would put a filler in this column.
    Cover(row, column);
}

void CHtmlFrameDoc::WriteImage(std::string_view source) {
    PutReport(platform::Format("\n<P>\n<IMG border=0 src=\"%s\">", EscapeHtml(source).c_str()));
}

// The writer owns the canvas and keeps one at a time, so a second call destroys the first and
// leaves its pointer dangling.
platform::Canvas* CHtmlFrameDoc::CreateCanvas(int width, int height) {
    m_canvas = std::make_unique<platform::CairoCanvas>(width, height);
    m_canvas->SetBkMode(platform::kTransparent);
    // Areas the caller never draws on come out white in the saved picture.
    m_canvas->FillSolidRect({0, 0, width, height}, platform::RGB(255, 255, 255));
    return m_canvas.get();
}

bool CHtmlFrameDoc::SaveCanvas(const std::string& name) {
    if (!m_canvas) return false;
    const fs::path path = fs::path(m_folder) / (ToFileComponent(name) + ".bmp");
    const bool saved = platform::SaveBmp(path, m_canvas->Pixels(), platform::BmpDepth::Bits16);
    // Released on failure too, so the pointer from CreateCanvas must not be used after this call,
    // and a retry needs a new canvas.
    m_canvas.reset();
    return saved;
}
