/*
 * Writes framed HTML reports with CHtmlFrameDoc into temporary folders and compares the pages on
 * disk with expected markup. A report consists of a frameset, a report page and a contents page;
 * Begin creates them, headings go to both pages, tables and images to the report page. The tests
 * keep the document in an inner block and copy its paths out first, because the pages are
 * complete, and the callback has received the frameset path, only once the document is destroyed.
 * RunReport packs this sequence for tests that look only at the sections, which ReadPage and
 * Sections cut out of the files.
 */
#include "reports/HtmlFrameDoc.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Canvas.h"
#include "reports/ReportText.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

using reporttest::ReadAll;
using reporttest::TempFolder;

// The pages' heads end with the title line; no script or control follows
// (a page in the browser cannot send messages to the program).
const std::string kReportHeadEnd = "</B></Font></CENTER>";
// Sections looks for this text when a page lacks the report head, so both constants must match the
// last bytes of their heads exactly.
const std::string kContentsHeadEnd = "目录</A></B></FONT>";
// This text ends with the whole of kContentsEnd. A report page cut with the wrong constant would
// therefore not count as malformed, but would keep the link to the top among its sections.
const std::string kReportEnd = "\n<P><A HREF=\"#Top\"><B>跳至顶部</B></A></P>\n</FONT>\n</BODY>\n</HTML>";
const std::string kContentsEnd = "\n</FONT>\n</BODY>\n</HTML>";

// A page as written, with its CR LF line ends read back as "\n"; fails the
// test on a line end that is not CR LF.
std::string ReadPage(const std::string& path) {
    // The bytes are read raw so that both halves of a line end can be checked. A CR is dropped
    // only when an LF follows, and an LF is kept only after looking back at the raw byte before
    // it, not at the text built so far.
    const std::string raw = ReadAll(path);
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        EXPECT_NE(raw[i], '\r') << "bare CR at " << i << " of " << path;
        if (raw[i] == '\n') {
            EXPECT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i << " of " << path;
        }
        text += raw[i];
    }
    return text;
}

// What the sections wrote on a page: after the head, before the end.
std::string Sections(const std::string& page, const std::string& end) {
    // The caller names the end but not the head: the page is taken for a contents page when the
    // report head is not in it.
    const std::string& head = page.find(kReportHeadEnd) != std::string::npos ? kReportHeadEnd : kContentsHeadEnd;
    const size_t start = page.find(head);
    if (start == std::string::npos || page.size() < end.size() ||
        page.compare(page.size() - end.size(), end.size(), end) != 0)
        return "<malformed page>";
    // The length is what remains after the text up to and including the head and the end are taken
    // off. With a head that stops at byte 300 and an end of 30 bytes, a page of 400 bytes yields
    // 70.
    return page.substr(start + head.size(), page.size() - end.size() - start - head.size());
}

struct Written {
    std::string report;    // sections of the report page
    std::string contents;  // sections of the contents page
    std::vector<std::string> opened;
};

// Runs one report into a fresh folder and returns what its pages hold.
Written RunReport(const std::function<void(CHtmlFrameDoc&)>& sections) {
    // The folder is deleted when this function returns, so the pages are read into strings here.
    // The result is declared before the document because the callback still writes to it while the
    // document is being destroyed.
    TempFolder dir;
    Written out;
    std::string reportPath, contentsPath;
    {
        CHtmlFrameDoc doc([&](const std::string& path) { out.opened.push_back(path); });
        // The prefix "P" is why the links expected in the tests below point to PReport.html.
        EXPECT_TRUE(doc.Begin("Title", dir.WithSlash(), "P"));
        sections(doc);
        reportPath = doc.GetReportPagePath();
        contentsPath = doc.GetContentsPagePath();
    }
    out.report = Sections(ReadPage(reportPath), kReportEnd);
    out.contents = Sections(ReadPage(contentsPath), kContentsEnd);
    return out;
}

TEST(HtmlFrameDoc, BeginWritesTheFramesetAndBothPageHeads) {
    TempFolder dir;
    std::vector<std::string> opened;
    std::string frameset, report, contents;
    {
        CHtmlFrameDoc doc([&](const std::string& path) { opened.push_back(path); });
        ASSERT_TRUE(doc.Begin("Loop", dir.WithSlash(), "Closure"));
        frameset = doc.GetFramesetPath();
        report = doc.GetReportPagePath();
        contents = doc.GetContentsPagePath();
        // Begin must not open the report yet, as its pages are still unfinished. The check after
        // the block expects exactly one call, with the frameset and not with either of the framed
        // pages.
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_EQ(frameset, (dir.Path() / "Loop.html").string());
    EXPECT_EQ(report, (dir.Path() / "ClosureReport.html").string());
    EXPECT_EQ(contents, (dir.Path() / "ClosureContents.html").string());
    EXPECT_EQ(opened, std::vector<std::string>{frameset});
    EXPECT_EQ(ReadPage(frameset),
              "<HTML>\n<HEAD>" + std::string(kUtf8CharsetMeta) +
                  "<TITLE>Loop</TITLE></HEAD>\n<frameset cols=\"22%,*\">\n<frame name=\"contents\" "
              "target=\"main\" scrolling =\"auto\" src=\"ClosureContents.html\">\n<frame name=\"main\" "
              "target=\"contents\" src=\"ClosureReport.html\" scrolling=\"auto\">\n<noframes>\n"
              "<BODY><P>该报告使用框架，但您的浏览器不支持!</P></BODY>\n</noframes>\n</frameset>\n</HTML>");
    const std::string page = ReadPage(report);
    // The banner picture stands before the HTML element on the report page, so the comparison
    // starts at the first byte of the file.
    const std::string head = "\n<P>\n<CENTER><IMG border=0 src=\"AdjReportHeader.gif\"></CENTER><HTML>\n<HEAD>" +
                             std::string(kUtf8CharsetMeta) + "<TITLE>Loop</TITLE></HEAD>";
    EXPECT_EQ(page.substr(0, head.size()), head);
    EXPECT_NE(page.find("<FONT SIZE=+3><B>Loop</B></Font></CENTER>"), std::string::npos);
    for (const std::string& p : {page, ReadPage(contents)})
        for (const char* code : {"<OBJECT", "<SCRIPT", "SendWindowsMessage"}) EXPECT_EQ(p.find(code), std::string::npos);
    // With no heading or table written, the end follows the head directly on both pages.
    EXPECT_EQ(Sections(page, kReportEnd), "");
    const std::string index = ReadPage(contents);
    const std::string indexHead =
        "<HTML>\n<HEAD>" + std::string(kUtf8CharsetMeta) + "<TITLE>Loop</TITLE><base target=\"main\"></HEAD>";
    EXPECT_EQ(index.substr(0, indexHead.size()), indexHead);
    EXPECT_NE(index.find("<FONT FACE=\"Arial\" SIZE=\"2\">\n<FONT SIZE= +1><B><P><A NAME=\"top\">目录</A></B></FONT>"),
              std::string::npos);
    EXPECT_EQ(Sections(index, kContentsEnd), "");
}

// The frames load their pages from the disk, so each page names UTF-8 in
// its head; a browser (here libxml2's HTML parser) reads the Chinese title
// back as written. Without the element the same bytes read as the mojibake
// the report view showed.
TEST(HtmlFrameDoc, EveryPageNamesUtf8AsItsEncoding) {
    TempFolder dir;
    std::vector<std::string> pages;
    {
        CHtmlFrameDoc doc([](const std::string&) {});
        ASSERT_TRUE(doc.Begin("30400920-07590920 基线报告", dir.WithSlash(), "30400920-07590920-"));
        pages = {doc.GetFramesetPath(), doc.GetReportPagePath(), doc.GetContentsPagePath()};
    }
    // Utf8DeclarationFault returns a description of what is wrong, so an empty text means the page
    // passed.
    for (const std::string& page : pages) EXPECT_EQ(reporttest::Utf8DeclarationFault(page), "") << page;

    std::string undeclared = ReadAll(pages[1]);
    // Takes the declaration out of a finished page, so the copy differs from the good page in
    // nothing else. If the element were not there, find would give npos and erase would throw,
    // which also fails the test.
    undeclared.erase(undeclared.find(kUtf8CharsetMeta), kUtf8CharsetMeta.size());
    const std::filesystem::path plain = dir.Path() / "undeclared.html";
    reporttest::WriteAll(plain, undeclared);
    EXPECT_EQ(reporttest::Utf8DeclarationFault(plain), "no charset=utf-8");
    const auto read = reporttest::TitleAsBrowsersRead(plain);
    ASSERT_TRUE(read.has_value()) << "xmllint is not installed";
    // Without a declaration each UTF-8 byte is read as one character: the first Chinese character
    // is the bytes E5 9F BA and becomes U+00E5, U+009F, U+00BA. The four characters after the
    // space thus turn into twelve, while the ASCII digits stay as they are.
    EXPECT_EQ(*read, "30400920-07590920 \u00e5\u009f\u00ba\u00e7\u00ba\u00bf\u00e6\u008a\u00a5\u00e5\u0091\u008a");
}

TEST(HtmlFrameDoc, HeadingsNumberAnchorsAndNestTheContentsList) {
    // Numbers come from counting calls, not from the texts. Level 1 raises the first number and
    // starts the second again, level 0 raises the second, which gives the anchors 1, 1.1, 1.2, 2,
    // 2.1. In the contents, the first level 0 heading opens a list and the next level 1 heading
    // closes it.
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.WriteHeading(1, "1 A");
        d.WriteHeading(0, "1.1 a");
        d.WriteHeading(0, "1.2 b");
        d.WriteHeading(1, "2 B");
        d.WriteHeading(0, "2.1 c");
    });
    EXPECT_EQ(w.report,
              "\n<P>\n<FONT SIZE = +2><B><A NAME=\"1\"></A>1 A</B></FONT>\n"
              "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.1\"></A>1.1 a</B></FONT>"
              "\n<P>\n<FONT SIZE = +1><B><A NAME=\"1.2\"></A>1.2 b</B></FONT>"
              "\n<P><A HREF=\"#Top\"><B>跳至顶部</B></A>\n<HR WIDTH=\"100%\">"
              "\n<P>\n<FONT SIZE = +2><B><A NAME=\"2\"></A>2 B</B></FONT>\n"
              "\n<P>\n<FONT SIZE = +1><B><A NAME=\"2.1\"></A>2.1 c</B></FONT>");
    // The list a report ends in stays open, as the pages have always been.
    EXPECT_EQ(w.contents,
              "\n<P>\n<B><A href=\"PReport.html#1\">1 A</A></B>"
              "\n<P>\n<ul>\n<li><B><A href=\"PReport.html#1.1\">1.1 a</A></B></li>"
              "\n<li><B><A href=\"PReport.html#1.2\">1.2 b</A></B></li>"
              "\n</ul>\n<P>\n<B><A href=\"PReport.html#2\">2 B</A></B>"
              "\n<P>\n<ul>\n<li><B><A href=\"PReport.html#2.1\">2.1 c</A></B></li>");
}

TEST(HtmlFrameDoc, OnlyLevelOneSectionsGetTheBackToTopLink) {
    // The second heading still counts as a section: it gets anchor 2 and the large font. Only the
    // link and the rule, which a level 1 heading writes ahead of itself when a section precedes
    // it, are left out.
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.WriteHeading(1, "A");
        d.WriteHeading(2, "B");  // another non-zero level: a section without the link
    });
    EXPECT_EQ(w.report,
              "\n<P>\n<FONT SIZE = +2><B><A NAME=\"1\"></A>A</B></FONT>\n"
              "\n<P>\n<FONT SIZE = +2><B><A NAME=\"2\"></A>B</B></FONT>\n");
}

TEST(HtmlFrameDoc, FirstHeadingAtSubSectionLevelOpensAList) {
    // With no section before it, the first number is still 0, so the anchor is 0.1. The list must
    // open all the same, or its item would stand outside any list.
    const Written w = RunReport([](CHtmlFrameDoc& d) { d.WriteHeading(0, "x"); });
    EXPECT_EQ(w.contents, "\n<P>\n<ul>\n<li><B><A href=\"PReport.html#0.1\">x</A></B></li>");
}

TEST(HtmlFrameDoc, CellsFillGapsSkipRowsAndRespectSpans) {
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.BeginTable(1);
        // The arguments are row, row span, column, column span, text, header flag, colour flag and
        // alignment. A header flag of 1 gives TH without an ALIGN attribute, a colour flag of 0
        // gives red, and alignments 0, 1 and 2 mean left, right and centre in a table with
        // borders.
        d.WriteCell(1, 2, 1, 1, "span", 1, 1, 0);  // covers (2, 1)
        d.WriteCell(1, 1, 4, 1, "d", 0, 1, 1);     // fillers for columns 2, 3
        d.WriteCell(2, 1, 2, 1, "e", 0, 0, 2);     // (2, 1) covered: no filler; red; centred
        d.WriteCell(5, 1, 1, 1, "f", 0, 1, 0);     // rows 3 and 4 empty
        d.EndTable();
    });
    // HTML places cells by their order alone, so gaps need empty cells. In row 1 the cell in
    // column 4 needs fillers for columns 2 and 3; in row 2 the span from above already fills
    // column 1, and a filler there would push "e" into column 3. Rows without cells are written
    // with one empty cell to keep their place.
    EXPECT_EQ(w.report,
              "\n<P>\n<TABLE BORDER BORDERCOLOR=#808080 CELLPADDING=2>"
              "\n<TR VALIGN=CENTER>"
              "\n<TH ROWSPAN=\"2\" COLSPAN=\"1\"><FONT COLOR=\"#000000\">span</FONT></TH>"
              "\n<TD></TD>\n<TD></TD>"
              "\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"RIGHT\"><FONT COLOR=\"#000000\">d</FONT></TD>"
              "\n</TR>\n<TR VALIGN=CENTER>"
              "\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"CENTER\"><FONT COLOR=\"#FF0000\">e</FONT></TD>"
              "\n</TR>\n<TR><TD rowspan=\"1\" colspan=\"1\"></TD></TR>\n<TR><TD rowspan=\"1\" colspan=\"1\"></TD></TR>"
              "\n<TR VALIGN=CENTER>"
              "\n<TD ROWSPAN=\"1\" COLSPAN=\"1\" ALIGN=\"LEFT\"><FONT COLOR=\"#000000\">f</FONT></TD>"
              "\n</TR>\n</TABLE>");
}

TEST(HtmlFrameDoc, CellsOutsideTheGridAreDropped) {
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.BeginTable(0);
        // Rows run from 1 to 4095 and columns from 1 to 25. A span counts too: two rows from 4095
        // would reach 4096, so that cell is dropped whole and not cut short. The calls return
        // normally, and the document stays usable for the next table.
        d.WriteCell(4096, 1, 1, 1, "row past the end", 0, 1, 0);
        d.WriteCell(4095, 2, 1, 1, "span past the end", 0, 1, 0);
        d.WriteCell(1, 1, 26, 1, "column past the end", 0, 1, 0);
        d.WriteCell(0, 1, 1, 1, "row 0", 0, 1, 0);
        d.WriteCell(1, 1, 0, 1, "column 0", 0, 1, 0);
        d.WriteCell(1, 0, 1, 1, "no rows", 0, 1, 0);
        d.WriteCell(-5, 1, 1, 1, "negative", 0, 1, 0);
        d.EndTable();
        d.BeginTable(0);
        d.WriteCell(4095, 1, 25, 1, "last", 0, 1, 2);  // the last usable cell; borderless is LEFT
        d.EndTable();
    });
    // The three cells beyond the upper limits all have "past" in their text, so one search covers
    // them.
    EXPECT_EQ(w.report.find("past"), std::string::npos);
    EXPECT_EQ(w.report.find("row 0"), std::string::npos);
    EXPECT_EQ(w.report.find("column 0"), std::string::npos);
    EXPECT_EQ(w.report.find("no rows"), std::string::npos);
    EXPECT_EQ(w.report.find("negative"), std::string::npos);
    const std::string table = "\n<P>\n<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\">";
    // The first table lost all its cells, so its closing tags follow the opening tag directly. The
    // 18 characters are the 15 of the closing tags and the first 3 of the next table, which shows
    // that nothing was written between the two.
    EXPECT_EQ(w.report.substr(0, table.size() + 18), table + "\n</TR>\n</TABLE>" + table.substr(0, 3));
    EXPECT_NE(w.report.find("ALIGN=\"LEFT\"><FONT COLOR=\"#000000\">last</FONT></TD>\n</TR>\n</TABLE>"),
              std::string::npos);
}

TEST(HtmlFrameDoc, PictureNamesBecomeImagesOnlyInLowerCase) {
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.BeginTable(1);
        d.WriteCell(1, 1, 1, 1, "flag.gif", 0, 1, 1);
        // The name in capitals stays visible text inside a FONT element. WriteImage below makes an
        // image of a name with capitals in it, so the rule on case concerns table cells.
        d.WriteCell(1, 1, 2, 1, "FLAG.GIF", 0, 1, 1);
        d.EndTable();
        d.WriteImage("NetWork.bmp");
    });
    EXPECT_NE(w.report.find("<IMG BORDER=0 SRC=\"flag.gif\">"), std::string::npos);
    EXPECT_NE(w.report.find("#000000\">FLAG.GIF</FONT>"), std::string::npos);
    EXPECT_NE(w.report.find("\n<P>\n<IMG border=0 src=\"NetWork.bmp\">"), std::string::npos);
}

TEST(HtmlFrameDoc, FolderWithOrWithoutTrailingSeparatorGivesTheSamePaths) {
    TempFolder dir;
    std::vector<std::string> paths;
    // A folder built the Windows way, with a trailing backslash, too.
    for (const std::string& folder : {dir.Path().string(), dir.WithSlash(), dir.Path().string() + "\\"}) {
        CHtmlFrameDoc doc([](const std::string&) {});
        ASSERT_TRUE(doc.Begin("T", folder, ""));
        paths.push_back(doc.GetFramesetPath() + "|" + doc.GetReportPagePath() + "|" + doc.GetContentsPagePath());
    }
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_EQ(paths[0], paths[2]);
}

TEST(HtmlFrameDoc, BeginCreatesOneFolderLevelAndFailsQuietlyBelowAMissingOne) {
    TempFolder dir;
    {
        CHtmlFrameDoc doc([](const std::string&) {});
        // The folder Closure does not exist yet; Begin makes it, since its parent is there.
        EXPECT_TRUE(doc.Begin("T", (dir.Path() / "Closure").string() + "/", ""));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Closure" / "T.html"));
    std::vector<std::string> opened;
    {
        CHtmlFrameDoc doc([&](const std::string& p) { opened.push_back(p); });
        // Here the parent "a" is missing as well. Begin reports failure and must not leave "a"
        // behind.
        EXPECT_FALSE(doc.Begin("T", (dir.Path() / "a" / "b").string(), ""));
        // After a failed Begin the writing calls must do nothing and must not crash, so callers
        // need not guard each one. Destroying the document then opens no page either.
        doc.WriteHeading(1, "ignored");
        doc.BeginTable(1);
        doc.WriteCell(1, 1, 1, 1, "ignored", 0, 1, 1);
        doc.EndTable();
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a"));
}

TEST(HtmlFrameDoc, NamesFromFilesAreEscapedAndStayInsideTheFolder) {
    TempFolder dir;
    std::string frameset, report;
    {
        CHtmlFrameDoc doc([](const std::string&) {});
        // Title and prefix both go into file names and both try to climb out of the folder. In the
        // file names the separators may not survive, while in the page the title keeps them and
        // has only its markup characters escaped.
        ASSERT_TRUE(doc.Begin("../<b>R&D", dir.WithSlash(), "../x"));
        doc.WriteHeading(1, "1 <i>A</i>");
        doc.WriteImage("a\"onerror=\"x.bmp");
        frameset = doc.GetFramesetPath();
        report = doc.GetReportPagePath();
    }
    EXPECT_EQ(std::filesystem::path(frameset).parent_path(), dir.Path());
    EXPECT_EQ(std::filesystem::path(report).parent_path(), dir.Path());
    const std::string page = ReadPage(report);
    EXPECT_NE(page.find("<TITLE>../&lt;b&gt;R&amp;D</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("1 &lt;i&gt;A&lt;/i&gt;"), std::string::npos);
    // The quotes must be escaped too, or the name would end the src attribute and the rest would
    // be read as an attribute of its own.
    EXPECT_NE(page.find("src=\"a&quot;onerror=&quot;x.bmp\""), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST(HtmlFrameDoc, TwoReportsWrittenSideBySideKeepTheirOwnPages) {
    TempFolder one, two;
    std::string a, b;
    {
        // Both documents are open at once, with equal prefixes and interleaved calls. State shared
        // between instances would send a heading to the wrong folder.
        CHtmlFrameDoc first([](const std::string&) {});
        CHtmlFrameDoc second([](const std::string&) {});
        ASSERT_TRUE(first.Begin("A", one.WithSlash(), ""));
        ASSERT_TRUE(second.Begin("B", two.WithSlash(), ""));
        first.WriteHeading(1, "first");
        second.WriteHeading(1, "second");
        a = first.GetReportPagePath();
        b = second.GetReportPagePath();
    }
    EXPECT_NE(ReadPage(a).find("first"), std::string::npos);
    EXPECT_EQ(ReadPage(a).find("second"), std::string::npos);
    EXPECT_NE(ReadPage(b).find("second"), std::string::npos);
    EXPECT_EQ(ReadPage(b).find("first"), std::string::npos);
}

TEST(HtmlFrameDoc, SavedCanvasIsA16BitBmpBesideThePages) {
    TempFolder dir;
    CHtmlFrameDoc doc([](const std::string&) {});
    ASSERT_TRUE(doc.Begin("T", dir.WithSlash(), ""));
    platform::Canvas* dc = doc.CreateCanvas(1000, 120);
    ASSERT_NE(dc, nullptr);
    // A new canvas starts white and with a transparent text background, so drawing code need not
    // clear it first.
    EXPECT_EQ(dc->State().bkMode, platform::kTransparent);
    EXPECT_EQ(dc->GetPixel(500, 60), platform::RGB(255, 255, 255));
    dc->FillSolidRect({0, 0, 10, 10}, platform::RGB(0, 0, 255));
    ASSERT_TRUE(doc.SaveCanvas("BASE-ROVER-Quality"));
    const auto bmp = dir.Path() / "BASE-ROVER-Quality.bmp";
    // Two bytes per pixel and 54 bytes of headers (14 for the file, 40 for the picture) give
    // 240054. A row of 2000 bytes is a multiple of 4, so BMP adds no padding; another width might
    // need some in this sum.
    EXPECT_EQ(std::filesystem::file_size(bmp), 1000u * 120 * 2 + 54);
    EXPECT_FALSE(doc.SaveCanvas("again"));  // the canvas was released
    // When the tool yields no result the check is skipped, so the size test above is what holds on
    // a machine without it.
    if (auto id = reporttest::RunTool("identify", "-format '%m %w %h'", bmp)) {
        EXPECT_EQ(id->status, 0) << id->output;
        EXPECT_EQ(id->output, "BMP3 1000 120");
    }
    // A picture that cannot be written still releases the canvas.
    std::filesystem::create_directory(dir.Path() / "blocked.bmp");
    // The directory named blocked.bmp occupies the name the picture needs, so the file cannot be
    // created.
    doc.CreateCanvas(2, 2);
    EXPECT_FALSE(doc.SaveCanvas("blocked"));
    EXPECT_FALSE(doc.SaveCanvas("blocked"));
}

// Occurrences of an element's start and end tags (any case) in a text.
std::pair<int, int> CountTags(const std::string& text, const std::string& name) {
    std::string lower = text;
    // The cast matters because the bytes of Chinese text may be negative as char, and tolower is
    // undefined for negative values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (size_t at = lower.find(needle); at != std::string::npos; at = lower.find(needle, at + 1)) {
            // The character after the name decides whether it is the whole name: "<b" is found in
            // "<body>" too, but the "o" that follows keeps it from counting. At the end of the
            // text a space stands in, so nothing is read past it.
            const char next = at + needle.size() < lower.size() ? lower[at + needle.size()] : ' ';
            n += next == '>' || next == ' ';
        }
        return n;
    };
    return {count("<" + name), count("</" + name)};
}

// The old-style frame pages keep their head as it always was (the banner
// before <HTML>, a FONT element around the whole body), which HTML parsers
// repair; what the sections write must balance, and the frameset parses
// cleanly.
TEST(HtmlFrameDoc, SectionMarkupBalancesAndTheFramesetParses) {
    // The calls are chosen so that each tag checked below occurs: the header cell gives TH, the
    // columns left out give fillers, and the second section gives the link to the top.
    const Written w = RunReport([](CHtmlFrameDoc& d) {
        d.WriteHeading(1, "1 A");
        d.WriteHeading(0, "1.1 a");
        d.BeginTable(1);
        d.WriteCell(1, 2, 1, 1, "x", 1, 1, 0);
        d.WriteCell(1, 1, 3, 1, "y", 0, 1, 1);
        d.WriteCell(4, 1, 2, 2, "z", 0, 0, 2);
        d.EndTable();
        d.WriteHeading(1, "2 B");
    });
    for (const char* tag : {"table", "tr", "td", "th", "font", "a", "b"}) {
        const auto [open, close] = CountTags(w.report, tag);
        EXPECT_EQ(open, close) << tag;
        // Zero start tags would equal zero end tags, so each tag must also occur at least once.
        EXPECT_GT(open, 0) << tag;
    }
    TempFolder dir;
    std::string frameset;
    {
        CHtmlFrameDoc doc([](const std::string&) {});
        ASSERT_TRUE(doc.Begin("T", dir.WithSlash(), ""));
        frameset = doc.GetFramesetPath();
    }
    if (auto lint = reporttest::RunTool("xmllint", "--html --noout", frameset)) {
        EXPECT_EQ(lint->status, 0) << lint->output;
        EXPECT_EQ(lint->output, "");
    }
}

}  // namespace
