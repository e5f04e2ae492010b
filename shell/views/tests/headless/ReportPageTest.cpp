#include "shell/views/ReportPage.h"

#include <gtest/gtest.h>

#include "reports/ReportText.h"

namespace {

TEST(ReportPage, OnlyHtmlFilesLoadAsTheyAre) {
    const struct {
        const char* path;
        bool html;
    } cases[] = {{"/p/平差报告(geonet).html", true}, {"/p/a.HTM", true}, {"/p/geonet_detailed_report.txt", false},
                 {"/p/network.check", false}, {"/p.html/listing", false}, {"/p/noextension", false}};
    for (const auto& c : cases) EXPECT_EQ(views::IsHtmlReport(c.path), c.html) << c.path;
}

// The detailed listing is UTF-8 without any charset mark: its page names
// UTF-8 and holds the text unchanged, with the markup characters escaped.
TEST(ReportPage, TextListingsShowAsUtf8) {
    const std::string listing = "基线解算成果  0759-3040\r\n<边长> 3335.3895 m & 比率 12.5\r\n";
    const std::string page = views::PlainTextPage(listing);
    EXPECT_NE(page.find("<head>" + std::string(kUtf8CharsetMeta) + "</head>"), std::string::npos);
    EXPECT_NE(page.find("基线解算成果  0759-3040\n&lt;边长&gt; 3335.3895 m &amp; 比率 12.5\n"), std::string::npos)
        << page;
    EXPECT_EQ(page.find('\r'), std::string::npos);
}

// A text in another encoding is shown as Latin-1 rather than dropped, and
// a UTF-8 sequence cut at the end of the file is no UTF-8.
TEST(ReportPage, BytesThatAreNoUtf8AreTakenAsLatin1) {
    EXPECT_NE(views::PlainTextPage("Gen\xe8ve").find("Gen\u00e8ve"), std::string::npos);
    EXPECT_NE(views::PlainTextPage("cut \xe5\x9f").find("cut \u00e5\u009f"), std::string::npos);
}

}  // namespace
