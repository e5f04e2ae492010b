// Printing a list to PDF: as many pages as the rows need, each row on its
// page, read back by an independent PDF reader (pdftotext, pdfinfo).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "shell/views/ListPdf.h"

namespace fs = std::filesystem;

namespace {

// Gives the text of a single page by passing the same number as first and last page to pdftotext.
// If the program fails the result is empty, and a search for an expected text then fails too.
std::string PdfText(const fs::path& pdf, int page) {
    // The page number in the name keeps the output of two pages apart, and the file lies beside
    // the PDF so that removing the folder removes it as well.
    const fs::path out = pdf.parent_path() / ("page" + std::to_string(page) + ".txt");
    const std::string number = std::to_string(page);
    const platform::ProgramRun run =
        platform::StartProgram("pdftotext", {"-layout", "-f", number, "-l", number, pdf.string(), out.string()}, true);
    if (run.exitCode != 0) return {};
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names count from 1 and can be searched for without false hits: "A15.obs" is not a part of
// "A150.obs". Row 1 ends with 1001.1234.
ViewState ManyRows(int count) {
    ViewState list;
    list.columns = {"序号", "开始", "结束", "ds"};
    for (int i = 1; i <= count; ++i)
        list.rows.push_back({std::to_string(i), "A" + std::to_string(i) + ".obs", "B.obs", std::to_string(1000 + i) + ".1234"});
    return list;
}

}  // namespace

TEST(ListPdf, RowsRunOverAsManyPagesAsTheyNeed) {
    if (platform::StartProgram("pdftotext", {"-v"}, true).exitCode != 0) GTEST_SKIP() << "pdftotext (poppler-utils) absent";
    const fs::path dir = vtest::TestScratchFolder("vestrel-list-pdf");
    const fs::path pdf = dir / "list.pdf";
    const views::ListPrintResult result = views::WriteListPdf("静态基线", ManyRows(150), pdf.string());
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_GT(result.rowsPerPage, 10);
    // Division rounded up. With 40 rows to a page, (150 + 39) / 40 gives 4 pages; with 50, (150 +
    // 49) / 50 gives 3 and no empty page follows.
    EXPECT_EQ(result.pages, (150 + result.rowsPerPage - 1) / result.rowsPerPage);
    ASSERT_GT(result.pages, 1);
    // The first page has the title, the column titles and the first row;
    // the last row is on the last page only.
    const std::string first = PdfText(pdf, 1);
    for (const char* text : {"静态基线", "序号", "ds", "A1.obs", "1001.1234"}) EXPECT_NE(first.find(text), std::string::npos) << text;
    EXPECT_EQ(first.find("A150.obs"), std::string::npos);
    const std::string last = PdfText(pdf, result.pages);
    EXPECT_NE(last.find("A150.obs"), std::string::npos) << last;
    EXPECT_NE(last.find("序号"), std::string::npos) << "every page has the column titles";
    EXPECT_FALSE(fs::exists(pdf.string() + ".tmp"));
    fs::remove_all(dir);
}

TEST(ListPdf, AnEmptyListIsOnePageAndAnUnwritablePathAnError) {
    const fs::path dir = vtest::TestScratchFolder("vestrel-list-pdf");
    // The rounded-up division would give 0 pages for 0 rows, so the single page of an empty list
    // is a case of its own.
    const views::ListPrintResult empty = views::WriteListPdf("站点", ViewState{{"序号"}, {}, {}}, (dir / "e.pdf").string());
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.pages, 1);
    const fs::path missing = dir / "no-such-folder" / "x.pdf";
    // The parent folder does not exist. The failure has to come back in the result, with the path
    // in its message, and leave no file behind.
    const views::ListPrintResult failed = views::WriteListPdf("站点", ManyRows(3), missing.string());
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.error.find(missing.string()), std::string::npos) << failed.error;
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(dir);
}
