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

}  // namespace
