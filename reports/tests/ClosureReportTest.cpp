// The loop-closure report written for a small hand-built network: the
// files of the report folder, the heading order, the baseline and loop
// tables against the loops' own closure test, the loop list filtered by
// the settings, names escaped, and the pictures checked with identify.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "NetworkFixture.h"
#include "ReportTestSupport.h"
#include "core/Angle.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/Canvas.h"
#include "reports/OutReport.h"
#include "reports/ReportText.h"

namespace {

using reporttest::ReadAll;
using reporttest::TempFolder;
using Table = std::vector<std::vector<std::string>>;

// The cell texts of every table of a page, row by row.
std::vector<Table> Tables(const std::string& page) {
    std::vector<Table> tables;
    // The FONT part is optional and group 1 is the text inside it, so a cell without FONT still
    // matches and yields an empty string. Columns therefore keep their positions. The text comes
    // back as raw HTML, with entities such as &gt; not decoded.
    const std::regex cell(R"(<T[DH][^>]*>(?:<FONT COLOR="[^"]*">(.*?)</FONT>)?</T[DH]>)");
    size_t at = 0;
    // Each table runs to the next closing tag. Without one, end is npos, the rest of the page is
    // taken as the body, and the next find from npos ends the loop.
    while ((at = page.find("<TABLE", at)) != std::string::npos) {
        const size_t end = page.find("</TABLE>", at);
        const std::string body = page.substr(at, end - at);
        Table table;
        size_t rowAt = 0;
        while ((rowAt = body.find("<TR", rowAt)) != std::string::npos) {
            // The search starts three characters on to step over the current "<TR" itself. A row
            // ends where the next one begins, so no closing row tag is needed, and the last row
            // takes the rest of the body.
            size_t rowEnd = body.find("<TR", rowAt + 3);
            const std::string row =
                body.substr(rowAt, rowEnd == std::string::npos ? std::string::npos : rowEnd - rowAt);
            std::vector<std::string> cells;
            for (std::sregex_iterator m(row.begin(), row.end(), cell), e; m != e; ++m) cells.push_back((*m)[1]);
            table.push_back(cells);
            rowAt += 3;
        }
        tables.push_back(table);
        at = end;
    }
    return tables;
}

// Three vectors of 1000 m closing with (0.003, 0.004, 0) m, a vector
// without a result, and a loop with a 0.06 m component.
struct ClosureNetwork {
    ClosureNetwork() {
        // The 250 is ten times the ratio: it shows as "25.0" in the baseline table, and the 50 of
        // the next vector as " 5.0". The 0.0123 appears unchanged in column 6.
        net.AddVector("A", "B", 0, 3600, 1000.0, 0.0, 0.0, true, 250, 0.0123);
        net.AddVector("B", "C", 0, 3600, 0.0, 1000.0, 0.0, true, 50);
        net.AddVector("C", "A", 0, 3600, 0.0, 0.0, 1000.0);
        // The names carry <, > and & so that the baseline table has something to escape, and the
        // final false leaves the vector without a result.
        net.AddVector("P<1>", "Q&R", 0, 3600, 0, 0, 0, false);
        // All three loops run through the same first three vectors, 3000 m in total, so they
        // differ only in type, closure and name.
        for (int i = 0; i < 3; ++i) {
            auto& loop = loops.emplace_back(std::make_unique<CCycle>());
            for (int v = 0; v < 3; ++v) loop->AddVector(VectorAt(v));
        }
        loops[0]->SetLoopType(kLoopSynchronous);
        loops[0]->SetClosure(0.003, 0.004, 0.0);
        loops[0]->SetName("<s>");
        loops[1]->SetLoopType(kLoopAsynchronous);
        loops[1]->SetClosure(0.001, 0.0, 0.0);
        loops[2]->SetLoopType(kLoopRepeatedBaseline);
        loops[2]->SetClosure(0.06, 0.0, 0.0);
    }
    CVector* VectorAt(int i) const { return static_cast<CVector*>(net.vectors.GetAt(i)); }
    ClosureReportInput Input(const std::string& folder) const {
        ClosureReportInput in;
        in.projectFolder = folder;
        in.projectName = "Net<1>";
        for (int i = 0; i < net.vectors.GetCount(); ++i) in.vectors.push_back(VectorAt(i));
        // Inserting at index 1 puts the null between two real vectors, so a writer that stopped at
        // it would lose the rows after it.
        in.vectors.insert(in.vectors.begin() + 1,
                          nullptr);  // an absent vector writes no row
        // The input holds plain pointers to the loops and the config, so the network must outlive
        // every use of it.
        for (const auto& loop : loops) in.loops.push_back(loop.get());
        in.config = &config;
        // In order: loop nodes, loops in total, loops passed, loops failed. The summary test below
        // shows which number lands in which row.
        in.statistics = {3, 3, 2, 1};
        return in;
    }
    // Declared before the loops so that it is destroyed after them, since the loops were given
    // pointers to its vectors.
    ptest::TestNetwork net;
    std::vector<std::unique_ptr<CCycle>> loops;
    CVestrelConfig config;
};

struct WrittenReport {
    // The path handed to the open callback goes into opened, which stays empty if the callback
    // never runs.
    std::string report, contents, opened;
    // In page order: index 1 is the baseline table, 2 the loop table and 3 the summary.
    std::vector<Table> tables;
    std::filesystem::path folder;
};

// The input's project folder must be the one of dir, because the pages are read back from
// Report/Closure below dir whatever the input says.
WrittenReport Write(const TempFolder& dir, const ClosureReportInput& in) {
    WrittenReport w;
    COutReport report(nullptr);
    report.WriteClosureReport(in, [&](const std::string& path) { w.opened = path; });
    w.folder = dir.Path() / "Report" / "Closure";
    w.report = ReadAll(w.folder / "ClosureReport.html");
    w.contents = ReadAll(w.folder / "ClosureContents.html");
    w.tables = Tables(w.report);
    return w;
}

TEST(ClosureReport, WritesTheFilesAndSectionsInOrder) {
    TempFolder dir;
    ClosureNetwork network;
    ClosureReportInput in = network.Input(dir.WithSlash());
    int drawnWidth = 0, drawnHeight = 0;
    // The callback records the size it is offered and paints a red square, standing in for the
    // real network drawing.
    in.drawNetwork = [&](platform::Canvas* dc, int width, int height) {
        drawnWidth = width;
        drawnHeight = height;
        dc->FillSolidRect({100, 100, 200, 200}, platform::RGB(255, 0, 0));
    };
    const WrittenReport w = Write(dir, in);

    // The project name goes into the file name as it is, while its < and > would be escaped inside
    // a page.
    EXPECT_EQ(w.opened, (w.folder / "Net<1> 闭合环检测结果.html").string());
    EXPECT_TRUE(std::filesystem::exists(w.opened));
    EXPECT_EQ(drawnWidth, 1000);
    EXPECT_EQ(drawnHeight, 500);
    const std::vector<std::string> headings = {"1 项目属性",       "1.1 项目属性",       "2 基线",
                                               "2.1 基线",         "3 闭合环",           "3.1 闭合环",
                                               "4 闭合环检测总结", "4.1 闭合环检测总结", "4.2 网图"};
    // Each search starts at the previous heading, so a heading out of order is not found. The
    // leading "</A>" keeps "1 项目属性" from matching inside "1.1 项目属性". The contents page is checked
    // for presence only, not for order.
    size_t at = 0;
    for (const std::string& h : headings) {
        const size_t found = w.report.find("</A>" + h + "</B>", at);
        ASSERT_NE(found, std::string::npos) << h;
        at = found;
        EXPECT_NE(w.contents.find(">" + h + "</A>"), std::string::npos) << h;
    }
    EXPECT_NE(w.report.find("<IMG border=0 src=\"NetWork.bmp\">"), std::string::npos);
    ASSERT_EQ(w.tables.size(), 4u);

    const struct {
        const char* file;
        const char* identity;
    } pictures[] = {{"NetWork.bmp", "BMP3 1000 500"},
                    {"AdjReportHeader.gif", "GIF 332 97"},
                    {"flag.gif", "GIF 17 16"},
                    {"trig.gif", "GIF 16 16"}};
    for (const auto& p : pictures) {
        ASSERT_TRUE(std::filesystem::exists(w.folder / p.file)) << p.file;
        // When RunTool gives no result, the picture's format and size go unchecked and only its
        // existence counts.
        if (auto id = reporttest::RunTool("identify", "-format '%m %w %h'", w.folder / p.file)) {
            EXPECT_EQ(id->status, 0) << id->output;
            EXPECT_EQ(id->output, p.identity);
        }
    }
    // Two bytes per pixel plus the 54 bytes of the two bitmap headers: 1000 x 500 x 2 + 54 =
    // 1000054. A row of 2000 bytes is a multiple of four, so it needs no padding.
    EXPECT_EQ(std::filesystem::file_size(w.folder / "NetWork.bmp"), 1000u * 500 * 2 + 54);
}

TEST(ClosureReport, BaselineTableShowsEachVectorsResultOrDashes) {
    TempFolder dir;
    ClosureNetwork network;
    ClosureReportInput in = network.Input(dir.WithSlash());
    // Compares addresses, so only the third vector has a precise orbit. It is row 3 of the table,
    // because the null entry takes no row.
    in.hasPreciseOrbit = [&](const CVector& v) { return &v == network.VectorAt(2); };
    const WrittenReport w = Write(dir, in);
    const Table& t = w.tables[1];
    ASSERT_EQ(t.size(), 5u);  // header and four vectors; the absent one is skipped
    ASSERT_EQ(t[0].size(), 15u);
    EXPECT_EQ(t[0][0], "基线<br>起点-&gt;终点");
    EXPECT_EQ(t[0][14], "Galileo卫星");
    const std::vector<std::string> first = t[1];
    EXPECT_EQ(first[0], "A-&gt;B");
    EXPECT_EQ(first[1], "1000.0000");
    EXPECT_EQ(first[2], "--");                       // the fixture's ends have no station to look from
    EXPECT_EQ(first[4], VectorSolutionTypeName(5));  // the fixture's fixed rows
    EXPECT_EQ(first[5], "25.0");
    EXPECT_EQ(first[6], "0.0123");
    EXPECT_EQ(first[7], "广播");
    // A ratio below ten is padded with a space to the width of "25.0".
    EXPECT_EQ(t[2][5], " 5.0");
    EXPECT_EQ(t[3][7], "精密");
    const std::vector<std::string>& bare = t[4];
    ASSERT_EQ(bare.size(), 15u);
    EXPECT_EQ(bare[0], EscapeHtml(network.VectorAt(3)->GetMarkerPair()));
    EXPECT_EQ(bare[0].find('<'), std::string::npos);
    // Without a result, columns 1 to 10 show dashes, but the last four, ending with the Galileo
    // satellites, show a count of 0.
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(bare[c], "--") << c;
    for (int c = 11; c <= 14; ++c) EXPECT_EQ(bare[c], "0") << c;
}

TEST(ClosureReport, LoopTableCarriesTheLoopsClosureTest) {
    TempFolder dir;
    ClosureNetwork network;
    const WrittenReport w = Write(dir, network.Input(dir.WithSlash()));
    const Table& t = w.tables[2];
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], (std::vector<std::string>{"闭合环", "类型", "状态", "环总长(m)", "X闭合差(m)", "Y闭合差(m)",
                                              "Z闭合差(m)", "相对误差(ppm)"}));
    // 0.005 m over 3000 m and 3 vectors: 0.5556 ppm, within 1 + 10000/3000.
    EXPECT_EQ(t[1], (std::vector<std::string>{"C0&lt;s&gt;(3基线)", "同步环", "通过", "3000.000000", "0.003000",
                                              "0.004000", "0.000000", "0.555556"}));
    EXPECT_EQ(t[2][1], "异步环");
    EXPECT_EQ(t[3][1], "重复基线");
    EXPECT_EQ(t[3][2], "失败");  // 0.06 m is above the 0.05 m component limit
    // Row k + 1 belongs to loop k only because the default settings leave no loop out. The
    // expected cells come from CheckClosure itself, so table and closure test cannot drift apart.
    for (size_t k = 0; k < network.loops.size(); ++k) {
        const ClosureTest c = network.loops[k]->CheckClosure(network.config);
        EXPECT_EQ(t[k + 1][7], platform::Format("%.6lf", c.ppmPerVector));
        EXPECT_EQ(t[k + 1][2], c.passed ? "通过" : "失败");
    }
}

TEST(ClosureReport, ExcludedLoopsKeepTheirPositionsInTheLabels) {
    TempFolder dir;
    ClosureNetwork network;
    // Drops the asynchronous loop, the middle one of the three. The labels then read C0 and C2,
    // because the number is the loop's position in the input and not its row.
    network.config.m_asyncLoops = 0;
    const WrittenReport w = Write(dir, network.Input(dir.WithSlash()));
    const Table& t = w.tables[2];
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1][0].substr(0, 2), "C0");
    EXPECT_EQ(t[2][0].substr(0, 2), "C2");
}

TEST(ClosureReport, WithoutLoopsTheTableHasItsHeaderAndTheSummaryTheDocumentsCounts) {
    TempFolder dir;
    ClosureNetwork network;
    ClosureReportInput in = network.Input(dir.WithSlash());
    in.loops.clear();
    // Counts that disagree with the empty loop list on purpose: the summary must print these
    // numbers and not count the loops itself.
    in.statistics = {0, 7, 5, 2};
    const WrittenReport w = Write(dir, in);
    EXPECT_EQ(w.tables[2].size(), 1u);
    const Table& s = w.tables[3];
    // The first two rows have no counterpart in the statistics; without loops they read 1.000000
    // and 0.050000.
    EXPECT_EQ(s, (Table{{"闭合环最小PPM", "1.000000"},
                        {"闭合环最小闭合差", "0.050000"},
                        {"闭合环总数", "7"},
                        {"闭合环节点数", "0"},
                        {"检测通过闭合环数", "5"},
                        {"检测失败闭合环数", "2"}}));
}

// Direction and height step seen from the start station, checked against
// GeographicLib's local frame at the station.
TEST(ClosureReport, BaselineRowLooksFromTheStartStation) {
    // The station takes its latitude and longitude in radians, while GeographicLib below takes
    // degrees.
    constexpr double kDeg = 3.141592653589793 / 180.0;
    const double lat = 36.1, lon = 140.1, h = 52.0;
    const double d[3] = {-1234.5678, 2345.6789, 987.654};
    mtest::MemoryLineEndFile start("30400920", "3040"), end("07590920", "0759");
    CStation station;
    station.SetPosition(lat * kDeg, lon * kDeg, h);
    // Only the start gets a station, so direction and height step have to come from the start
    // position and the vector alone.
    start.station = &station;
    // Both ends get the same two epochs, 30 s apart, and the same satellites, so that they have
    // observations in common when the vector is created.
    for (mtest::MemoryLineEndFile* f : {&start, &end}) {
        f->AddEpoch(1316, 518400.0, {3, 5});
        f->AddEpoch(1316, 518430.0, {3, 5});
        f->Scan();
    }
    CVector vector;
    ASSERT_TRUE(vector.Create(&start, &end, 0, 1e9, nullptr));
    tag_ServerResult row{};
    row.solutionType = 5;
    row.ratioX10 = 100;
    row.dXyzM[0] = d[0];
    row.dXyzM[1] = d[1];
    row.dXyzM[2] = d[2];
    vector.AddResultRow(row);

    TempFolder dir;
    ClosureNetwork network;
    ClosureReportInput in = network.Input(dir.WithSlash());
    // Replaces the fixture's vectors, which makes this one the single row below the header.
    in.vectors = {&vector};
    const WrittenReport w = Write(dir, in);
    ASSERT_EQ(w.tables[1].size(), 2u);
    const std::vector<std::string>& cells = w.tables[1][1];

    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double x, y, z, lat2, lon2, h2;
    // The vector is added in earth-centred coordinates, then the end is turned back into latitude,
    // longitude and height, and from there into east, north and up at the station.
    wgs.Forward(lat, lon, h, x, y, z);
    wgs.Reverse(x + d[0], y + d[1], z + d[2], lat2, lon2, h2);
    const GeographicLib::LocalCartesian local(lat, lon, h, wgs);
    double e, n, u;
    local.Forward(lat2, lon2, h2, e, n, u);
    // Taking east first gives the angle clockwise from north. atan2 answers within -pi to pi, so
    // western directions get a full turn added to land in 0 to 2 pi.
    double azimuth = std::atan2(e, n);
    if (azimuth < 0) azimuth += 2 * 3.141592653589793;
    EXPECT_EQ(cells[1], platform::Format("%.4lf", std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
    EXPECT_EQ(cells[2], FormatAngleText(azimuth, 1, 0));
    // The height step is the difference of ellipsoidal heights, not u. The up axis belongs to the
    // tangent plane at the station, and over this baseline the two differ by about a decimetre,
    // far more than the three decimals shown.
    EXPECT_EQ(cells[3], platform::Format("%.3lf", h2 - h));
    EXPECT_EQ(cells[5], "10.0");
}

}  // namespace
