/*
 * Writes single-page reports with CHtmlReportWriter and compares the finished files byte by byte
 * or by their decisive parts. BeginPage writes the head, the style and the opening containers, the
 * calls after it add to the body, and EndPage closes the page, so the tests read a file only after
 * EndPage. Line ends are kept as CR LF in the expected texts. Pictures are not files beside the
 * page but Base64 text inside it, which is why the encoder is tested on its own and again through
 * a whole page.
 */
#include "reports/HtmlReportWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

using reporttest::ReadAll;
using reporttest::TempFolder;

// The part of the head that does not depend on the title, the style or the width. It ends just
// before the title element, so tests can append their own title to it.
const std::string kHeadFixed =
    "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
    "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'>\r\n"
    "<html xmlns = 'http://www.w3.org/1999/xhtml'>\r\n"
    "<head><meta http-equiv = 'Content-Type' content = 'text/html; charset=utf-8' />\r\n";
const std::string kBodyOpen = "</head>\r\n<body>\r\n<div class = 'report'>\r\n<div class = 'main'>\r\n";
const std::string kPageEnd = "</div></div></body>\r\n</html>\r\n";

// The page text between the opening containers and the page end.
std::string Body(const std::string& page) {
    const size_t start = page.find(kBodyOpen);
    const size_t end = page.rfind(kPageEnd);
    // A page that was never finished gives this marker instead of an empty text, so it cannot pass
    // for a page without content.
    if (start == std::string::npos || end == std::string::npos) return "<no body>";
    return page.substr(start + kBodyOpen.size(), end - start - kBodyOpen.size());
}

TEST(HtmlReportWriter, EmptyPageIsHeadStyleAndContainers) {
    TempFolder dir;
    CHtmlReportWriter w("Empty", dir.WithSlash(), "", 920);
    ASSERT_TRUE(w.BeginPage());
    EXPECT_TRUE(w.EndPage());
    const std::string page = ReadAll(w.GetFilePath());
    EXPECT_EQ(w.GetFilePath(), (dir.Path() / "Empty.html").string());
    ASSERT_EQ(page.substr(0, kHeadFixed.size()), kHeadFixed);
    // The document type line is 123 characters with its line end.
    EXPECT_EQ(page.find("\r\n") + 2, 123u);
    const std::string rest = page.substr(kHeadFixed.size());
    // The 23 characters are the title element (20), CR LF and the first character of the style
    // element, so nothing stands between title and style.
    EXPECT_EQ(rest.substr(0, 23), "<title>Empty</title>\r\n<");
    EXPECT_NE(rest.find("<style type = \"text/css\">\r\nbody{ font-size:14px; color:#111111; "
                        "background:#585858; }\r\n"),
              std::string::npos);
    EXPECT_NE(rest.find(".fail  { color:red; }\r\n.report { width:920px; "), std::string::npos);
    EXPECT_NE(rest.find(".main { width:874px; margin:0 auto; }\r\n</style>\r\n" + kBodyOpen + kPageEnd),
              std::string::npos);
    // Measured from the containers to the end of the file, this leaves no room for anything after
    // the closing tags.
    EXPECT_EQ(page.size() - page.rfind(kBodyOpen), kBodyOpen.size() + kPageEnd.size());
}

TEST(HtmlReportWriter, PageAndContentWidths) {
    struct Case { int width, content; };
    // The content takes 95 percent of the page width, rounded down: 920 gives 874, 1000 gives 950,
    // and 1 gives 0.95 and so 0.
    for (const Case c : {Case{920, 874}, Case{1000, 950}, Case{1, 0}}) {
        TempFolder dir;
        CHtmlReportWriter w("W", dir.WithSlash(), "", c.width);
        EXPECT_EQ(w.GetContentWidth(), c.content);
        ASSERT_TRUE(w.BeginPage());
        w.EndPage();
        const std::string page = ReadAll(w.GetFilePath());
        EXPECT_NE(page.find(".report { width:" + std::to_string(c.width) + "px;"), std::string::npos);
        EXPECT_NE(page.find(".main { width:" + std::to_string(c.content) + "px;"), std::string::npos);
    }
}

TEST(HtmlReportWriter, TablesRowsAndCellsWriteTheirClasses) {
    TempFolder dir;
    CHtmlReportWriter w("T", dir.WithSlash(), "", 920);
    ASSERT_TRUE(w.BeginPage());
    w.BeginTable("Heading", 1, 2);
    w.BeginTitleRow();
    w.WriteHeaderCell("H1");
    w.EndRowNoCount();
    // BeginRow(2) gives alternating rows: the first is plain, the second odd_row, the third plain
    // again. EndRow moves the alternation on and EndRowNoCount does not, so the title row after
    // the first data row leaves the second one odd.
    for (int i = 0; i < 3; ++i) {
        w.BeginRow(2);
        w.WriteCell("a", 0);
        w.EndRow();
        if (i == 0) {  // a title row in between does not shift the alternation
            w.BeginTitleRow();
            w.EndRowNoCount();
        }
    }
    // Row kind 1 gives key_row, and the unlisted kind 5 below gives a class holding only a space.
    // Cell kinds 1 and 2 give fail and name_row, kind 3 an empty class, and kind 0 no class
    // attribute at all.
    w.BeginRow(1);
    w.WriteCell("k", 1);
    w.WriteCell("n", 2);
    w.WriteCell("e", 3);
    w.EndRow();
    w.BeginRow(5);
    w.EndRow();
    w.EndTable(1);
    // Five rows were counted in the table before, yet the first row here is plain, so the
    // alternation does not carry over. EndTable(0) also leaves out the table_end paragraph that
    // EndTable(1) writes.
    w.BeginPlainTable(0);
    w.BeginRow(2);
    w.EndRow();
    w.EndTable(0);
    w.WriteTableNote("note");
    w.WriteEndNote("end");
    w.WriteHeading("h", 0);
    w.WriteHeading("h", 1);
    // Levels 0 and 1 give h1 and h2; the 7 shows that a level out of range still gives a valid
    // heading, h4.
    w.WriteHeading("h", 7);
    ASSERT_TRUE(w.EndPage());
    EXPECT_EQ(Body(ReadAll(w.GetFilePath())),
              "<div>\r\n<h3>Heading</h3>\r\n<table class ='normal'>\r\n"
              "<tr class = 'title'>\r\n<th>H1</th>\r\n</tr>\r\n"
              "<tr><td>a</td></tr>\r\n<tr class = 'title'>\r\n</tr>\r\n"
              "<tr class = 'odd_row'><td>a</td></tr>\r\n"
              "<tr><td>a</td></tr>\r\n"
              "<tr class = ' key_row'><td class = 'fail'>k</td><td class = 'name_row'>n</td>"
              "<td class = ''>e</td></tr>\r\n"
              "<tr class = ' '></tr>\r\n"
              "</table></div>\r\n<p class='table_end'> </p>\r\n"
              "<div>\r\n<table class ='info'>\r\n<tr></tr>\r\n</table></div>\r\n"
              "<p class='table_note'>note</p>\r\n<p class='end_note'>end</p>\r\n"
              "<h1>h</h1>\r\n<h2>h</h2>\r\n<h4>h</h4>\r\n");
}

TEST(HtmlReportWriter, Base64FollowsTheStandardWithLineBreaks) {
    auto enc = [](const std::string& s) {
        return CHtmlReportWriter::EncodeBase64(
            std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    };
    // RFC 4648 section 10 test vectors.
    EXPECT_EQ(enc(""), "");
    EXPECT_EQ(enc("f"), "Zg==");
    EXPECT_EQ(enc("fo"), "Zm8=");
    EXPECT_EQ(enc("foo"), "Zm9v");
    EXPECT_EQ(enc("foobar"), "Zm9vYmFy");
    EXPECT_EQ(enc("abc"), "YWJj");

    // 57 bytes are 19 groups of three and fill one line of 76 characters, which ends in CR LF even
    // when nothing follows: 78. The 58th byte adds four characters, two of them padding, and no
    // line end: 82.
    std::vector<uint8_t> bytes(58);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string full = CHtmlReportWriter::EncodeBase64(std::span(bytes).first(57));
    ASSERT_EQ(full.size(), 78u);
    EXPECT_EQ(full.substr(76), "\r\n");
    const std::string more = CHtmlReportWriter::EncodeBase64(bytes);
    ASSERT_EQ(more.size(), 82u);
    EXPECT_EQ(more.substr(0, 78), full);
    EXPECT_EQ(more.substr(80), "==");
    EXPECT_EQ(reporttest::DecodeBase64(more), std::string(bytes.begin(), bytes.end()));
}

TEST(HtmlReportWriter, StyleFileReplacesTheBuiltInStyle) {
    struct Case { const char* name; std::string contents; std::string expected; };
    // The file's text goes into the page as it is, with its own style tags, up to the first zero
    // byte. An empty file counts as a style and leaves the page without one, unlike a missing
    // file. The length 24 is given because a plain literal would stop at the zero byte; it takes
    // in the literal's own terminator as well.
    const Case cases[] = {
        {"own style", "<style>p{}</style>\r\n", "<style>p{}</style>\r\n"},
        {"empty file", "", ""},
        {"zero byte", std::string("<style>a{}</style>\0junk", 24), "<style>a{}</style>"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        reporttest::WriteAll(dir.Path() / "ReportStyle.dat", c.contents);
        CHtmlReportWriter w("S", dir.WithSlash(), (dir.Path() / "ReportStyle.dat").string(), 920);
        ASSERT_TRUE(w.BeginPage());
        w.EndPage();
        const std::string page = ReadAll(w.GetFilePath());
        EXPECT_EQ(page, kHeadFixed + "<title>S</title>\r\n" + c.expected + kBodyOpen + kPageEnd) << c.name;
    }
    TempFolder dir;  // a missing style file keeps the built-in style
    CHtmlReportWriter w("S", dir.WithSlash(), (dir.Path() / "missing.dat").string(), 920);
    ASSERT_TRUE(w.BeginPage());
    w.EndPage();
    EXPECT_NE(ReadAll(w.GetFilePath()).find("<style type = \"text/css\">"), std::string::npos);
}

TEST(HtmlReportWriter, MissingFolderFailsWithoutAFile) {
    TempFolder dir;
    // Joining an empty last part gives the path its trailing separator. BeginPage does not create
    // the folder, and EndPage after a failed BeginPage must report failure as well.
    CHtmlReportWriter w("X", (dir.Path() / "none" / "").string(), "", 920);
    EXPECT_FALSE(w.BeginPage());
    EXPECT_FALSE(w.EndPage());
    EXPECT_FALSE(std::filesystem::exists(w.GetFilePath()));
}

TEST(HtmlReportWriter, NamesFromFilesStayTextAndInsideTheFolder) {
    TempFolder dir;
    // A title made of a marker name: markup characters and path separators.
    CHtmlReportWriter w("A<b>&'x\"/../B", dir.WithSlash(), "", 920);
    ASSERT_TRUE(w.BeginPage());
    w.WriteHeading("<script>", 0);
    w.WriteEndNote("a&b");
    w.EndPage();
    // The slashes of the title may not reach the file name as separators, or the page would land
    // in another folder. In the title element they stay, and only the markup characters are
    // escaped.
    EXPECT_EQ(std::filesystem::path(w.GetFilePath()).parent_path(), dir.Path());
    const std::string page = ReadAll(w.GetFilePath());
    EXPECT_NE(page.find("<title>A&lt;b&gt;&amp;&#39;x&quot;/../B</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>&lt;script&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("<p class='end_note'>a&amp;b</p>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

// A whole page with a picture: it parses as HTML without errors, and the
// embedded picture decodes to the 16-bit BMP that was drawn.
TEST(HtmlReportWriter, PageWithPictureParsesAndThePictureDecodes) {
    TempFolder dir;
    CHtmlReportWriter w("基线报告", dir.WithSlash(), "", 920);
    ASSERT_TRUE(w.BeginPage());
    w.WriteHeading("基线 A-B", 0);
    w.BeginTable("观测", 1, 3);
    w.BeginTitleRow();
    w.WriteHeaderCell("名称");
    w.EndRowNoCount();
    w.BeginRow(2);
    w.WriteCell("1.234", 0);
    w.EndRow();
    w.EndTable(1);
    // The canvas takes the content width, 874, so the picture fits the main container without
    // scaling.
    platform::CairoCanvas canvas(w.GetContentWidth(), 300);
    canvas.FillSolidRect({10, 10, 100, 100}, platform::RGB(255, 0, 0));
    const std::vector<uint8_t> bmp = platform::EncodeBmp(canvas.Pixels(), platform::BmpDepth::Bits16);
    // 874 * 300 * 2 + 54 = 524454 bytes. A row has 1748 bytes, a multiple of 4, so no padding is
    // added.
    ASSERT_EQ(bmp.size(), 2u * 874 * 300 + 54);
    w.WriteImage(bmp);
    ASSERT_TRUE(w.EndPage());

    const std::string page = ReadAll(w.GetFilePath());
    // The search text must match the space after "bmp;" as the writer puts it. The Base64 text
    // runs from here to the closing quote, with line breaks inside that the decoder has to skip.
    const std::string marker = "src='data:image/bmp; base64,";
    const size_t start = page.find(marker);
    ASSERT_NE(start, std::string::npos);
    const size_t end = page.find("' /></div>", start);
    ASSERT_NE(end, std::string::npos);
    const std::string decoded = reporttest::DecodeBase64(page.substr(start + marker.size(), end - start - marker.size()));
    EXPECT_EQ(decoded, std::string(bmp.begin(), bmp.end()));

    // The decoded bytes are saved as a file so that a separate program can confirm that they form
    // a picture, beyond being equal to what was encoded.
    reporttest::WriteAll(dir.Path() / "picture.bmp", decoded);
    if (auto id = reporttest::RunTool("identify", "-format '%m %w %h %z'", dir.Path() / "picture.bmp")) {
        EXPECT_EQ(id->status, 0) << id->output;
        EXPECT_EQ(id->output, "BMP3 874 300 8");  // 40-byte info header; 5-bit channels read as 8
    }
    if (auto lint = reporttest::RunTool("xmllint", "--html --noout", w.GetFilePath())) {
        EXPECT_EQ(lint->status, 0) << lint->output;
        EXPECT_EQ(lint->output, "");
    }
}

}  // namespace
