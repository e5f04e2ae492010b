// Printing the map to PDF: the page count is pages across times pages
// down, as an independent PDF reader (pdfinfo) counts them.
#include <gtest/gtest.h>

#include "platform/testing/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/tests/DocumentTestSupport.h"
#include "model/VestrelConfig.h"
#include "shell/views/MapPdf.h"
#include "shell/views/MapView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace fs = std::filesystem;
using namespace views;

namespace {

// pdfinfo's page count; -1 when it cannot read the file or is absent.
int PdfPages(const fs::path& pdf) {
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char line[512];
    int pages = -1;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    pclose(p);
    return pages;
}

}  // namespace

TEST(MapPdf, PageCountIsPagesAcrossTimesPagesDown) {
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) absent";
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
    const fs::path dir = vtest::TestScratchFolder("mappdf");
    ASSERT_FALSE(dir.empty());
    ViewBus bus;
    viewtest::RecordingHost host;
    MapView map(&doc, bus, host);
    map.SetClientSize(800, 600);
    map.FitToWindow();
    const MapFrame screen = map.Frame();

    struct Case {
        int mode, denominator;
        bool severalPages;
    };
    // Fit to the paper: one page; 1:2000 of a 3.3 km network: several.
    const Case cases[] = {{1, 0, false}, {2, 2000, true}};
    for (const Case& c : cases) {
        doc.GetConfig()->m_printMode = c.mode;
        doc.GetConfig()->m_printScale = c.denominator;
        const fs::path pdf = dir / ("map" + std::to_string(c.mode) + ".pdf");
        const MapPrintResult result = WriteMapPdf(map, pdf.string());
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.pagesAcross * result.pagesDown > 1, c.severalPages);
        EXPECT_EQ(PdfPages(pdf), result.pagesAcross * result.pagesDown) << "mode " << c.mode;
        // The screen keeps its own fit.
        EXPECT_DOUBLE_EQ(map.Frame().scale, screen.scale);
    }
    const MapPrintResult bad = WriteMapPdf(map, (dir / "no" / "map.pdf").string());
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());
    fs::remove_all(dir);
}
