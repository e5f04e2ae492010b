/*
 * Checks the text helpers for HTML, file names and CSV fields with input that must come back
 * unchanged and input that must be altered.
 */
#include "reports/ReportText.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportText, EscapeHtmlWritesTheFiveMarkupCharactersAsEntities) {
    EXPECT_EQ(EscapeHtml(R"(<a href="x">&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(EscapeHtml("基线 A-B 1.5"), "基线 A-B 1.5");
    EXPECT_EQ(EscapeHtml(""), "");
}

TEST(ReportText, FileComponentStaysOneNameInsideTheFolder) {
    struct Case { const char* in; const char* out; };
    // A name that is only "." or ".." gets a leading underscore, so it cannot mean a folder; dots
    // inside a longer name stay as they are.
    const Case cases[] = {
        {"BASE-ROVER", "BASE-ROVER"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"C:\\work\\A", "C:_work_A"},
        {"..", "_.."},
        {".", "_."},
        {"a\nb\tc", "a_b_c"},
        {"站点 1", "站点 1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToFileComponent(c.in), c.out) << c.in;
}

TEST(ReportText, CsvNamesThatWouldSplitAColumnAreQuoted) {
    EXPECT_EQ(EscapeCsv("DJI_0001.JPG"), "DJI_0001.JPG");
    EXPECT_EQ(EscapeCsv("a,b.jpg"), "\"a,b.jpg\"");
    EXPECT_EQ(EscapeCsv("say \"hi\".jpg"), "\"say \"\"hi\"\".jpg\"");
    EXPECT_EQ(EscapeCsv("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(EscapeCsv("cr\rend"), "\"cr\rend\"");
}

}  // namespace
