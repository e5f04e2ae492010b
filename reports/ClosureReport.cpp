// The loop-closure report: a frame report of four sections (project
// properties, the baselines with their solution quality, the loops with
// their misclosures and verdicts, and the summary with a picture of the
// network) in the folder "Report/Closure/" below the project.
#include <cmath>
#include <filesystem>

#include "core/Angle.h"
#include "core/Utilities.h"
#include "model/LineEndFile.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "reports/BaselineReport.h"
#include "reports/OutReport.h"
#include "reports/ReportImages.h"
#include "reports/ReportText.h"

namespace {

// The baseline and loop titles each serve twice, as the section heading and as the heading of the
// first table column, so a change to the wording shows in both places.
constexpr char kBaselineTitle[] = "基线";
constexpr char kLoopTitle[] = "闭合环";
constexpr char kSummaryTitle[] = "闭合环检测总结";
constexpr char kNetworkTitle[] = "网图";
// One size for the canvas, its white ground, its frame and the area handed to drawNetwork, so the
// drawing fills the picture exactly.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 500;

// The two headings every section of the report opens with, one register
// entry after each.
void OpenSection(COutReport& report, CHtmlFrameDoc* writer, const char* title, bool entryAfterSubHeading) {
    const int section = report.GetSectionNumber();
    // The sub-section number goes up before either heading is written, so a section that starts at
    // 0 gets its first sub-heading as 1. Section 2 writes "2 title" and then "2.1 title", and the
    // entry after the main heading is already {2, 1}.
    report.SetSubSectionNumber(report.GetSubSectionNumber() + 1);
    writer->WriteHeading(1, platform::Format("%d %s", section, title));
    report.AddSection({section, report.GetSubSectionNumber()});
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, report.GetSubSectionNumber(), title));
    // The listing sections register the same pair a second time here. The summary passes false and
    // gets its second entry from CloseTable.
    if (entryAfterSubHeading) report.AddSection({section, report.GetSubSectionNumber()});
}

// The column titles take row 1, which is why the listing sections start their data at row 2.
// Columns count from 1, so the index is shifted by one.
void WriteHeaderRow(CHtmlFrameDoc* writer, const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
        writer->WriteCell(1, 1, static_cast<int>(i) + 1, 1, texts[i], 1, 1, i == 0 ? 0 : 1);
}

// The first column passes 0 as the last argument and the others 1, the same split as in
// WriteHeaderRow, so titles and data are laid out alike. Names of baselines and loops are escaped
// by the callers before they come here.
void WriteDataCell(CHtmlFrameDoc* writer, int row, int column, const std::string& text) {
    writer->WriteCell(row, 1, column, 1, text, 0, 1, column == 1 ? 0 : 1);
}

// A listing section: its headings, then a bordered table whose first row
// holds the column titles.
void OpenListTable(COutReport& report, CHtmlFrameDoc* writer, const char* title,
                   const std::vector<std::string>& headers) {
    OpenSection(report, writer, title, true);
    // The table gets a sub-section number of its own. In section 2 the heading is 2.1 and
    // CloseTable registers the table as 2.2.
    report.SetSubSectionNumber(report.GetSubSectionNumber() + 1);
    writer->BeginTable(1);
    WriteHeaderRow(writer, headers);
}

// Ends a section's table with its register entry.
void CloseTable(COutReport& report, CHtmlFrameDoc* writer) {
    // The entry uses the numbers current at this moment, so a section must not change them between
    // opening its table and closing it.
    writer->EndTable();
    report.AddSection({report.GetSectionNumber(), report.GetSubSectionNumber()});
}

// Whether the loop-closure settings list loops of this type.
bool IsListed(int32_t type, const CVestrelConfig& config) {
    // Types other than the synchronous and asynchronous ones fall under the repeated-baseline
    // setting, so a new loop type would be listed by that switch unless it gets a case here.
    switch (type) {
        case kLoopSynchronous: return config.m_syncLoops != 0;
        case kLoopAsynchronous: return config.m_asyncLoops != 0;
        default: return config.m_repeatedBaselines != 0;
    }
}

}  // namespace

// Prepares the folder and its images, starts the frame document, then writes the properties, the
// three sections and the picture in that order. The section and sub-section numbers are state of
// the report object that the section methods read and advance. input.config must be set, as
// WriteLoopSummary reads through it without a test.
void COutReport::WriteClosureReport(const ClosureReportInput& input, CHtmlFrameDoc::Opener opener) {
    CHtmlFrameDoc writer(std::move(opener));
    const std::filesystem::path reportRoot = std::filesystem::path(input.projectFolder) / "Report";
    const std::filesystem::path folder = reportRoot / "Closure";
    // create_directory makes one level only, so "Report" has to come before "Closure" and the
    // project folder must exist already. A folder left from an earlier run is no error.
    std::error_code ignored;
    std::filesystem::create_directory(reportRoot, ignored);
    std::filesystem::create_directory(folder, ignored);

    RegisterReportImages();
    // The images go into the same folder that Begin receives for the pages. They are written
    // first, so they are there even when Begin fails and the method returns early.
    WriteFileResource(kResourceReportBanner, (folder / "AdjReportHeader.gif").string());
    WriteFileResource(kResourceFlagIcon, (folder / "flag.gif").string());
    WriteFileResource(kResourceTriangleIcon, (folder / "trig.gif").string());

    const std::string title = input.projectName + " 闭合环检测结果";
    if (!writer.Begin(title, folder.string(), "Closure")) return;

    SetSectionNumber(1);
    WriteProjectProperties(&writer, 1, input.projectName);
    // With the properties as section 1, the three sections become 2, 3 and 4. Resetting the
    // sub-section number to 0 lets OpenSection start each of them at 1.
    for (auto section :
         {&COutReport::WriteBaselineSection, &COutReport::WriteLoopSection, &COutReport::WriteLoopSummary}) {
        SetSectionNumber(GetSectionNumber() + 1);
        SetSubSectionNumber(0);
        (this->*section)(&writer, input);
    }
    // The picture stays outside the loop because it belongs to the summary's section: it continues
    // the numbering there, as 4.2 after the summary's 4.1.
    WriteNetworkPicture(&writer, input);
}

int COutReport::WriteBaselineSection(CHtmlFrameDoc* writer, const ClosureReportInput& input) {
    // The order of these fifteen titles must match the column numbers used for the cells below.
    // Only the arrow text is escaped, so that the line break before it stays markup.
    OpenListTable(*this, writer, kBaselineTitle,
                  {std::string(kBaselineTitle) + "<br>" + EscapeHtml("起点->终点"), "距离(m)", "方位角", "高程增量(m)",
                   "解状态", "Ratio", "RMS", "星历类型", "位置精度PDOP(m)", "水平精度HDOP(m)", "垂直精度VDOP(m)",
                   "GPS卫星", "Glonass卫星", "北斗卫星", "Galileo卫星"});
    int row = 2;
    for (const CVector* vector : input.vectors) {
        // A null entry takes no row, since the row number moves on only after a baseline is
        // written.
        if (!vector) continue;
        WriteDataCell(writer, row, 1, EscapeHtml(vector->GetMarkerPair()));
        int index = -1;
        VectorSolution result;
        if (vector->GetResultRowEx(index, result)) {
            WriteDataCell(writer, row, 2, platform::Format("%.4lf", result.length));
            // The direction and height step are seen from the start station;
            // a vector whose start has no station has neither.
            const CStation* start = vector->GetStartFile() ? vector->GetStartFile()->GetStation() : nullptr;
            if (start) {
                const BaselineGeometry g =
                    ComputeBaselineGeometry(start->GetPosition(), result.dX, result.dY, result.dZ);
                WriteDataCell(writer, row, 3, FormatAngleText(g.azimuthRad, 1, 0));
                WriteDataCell(writer, row, 4, platform::Format("%.3lf", g.heightDiffM));
            } else {
                WriteDataCell(writer, row, 3, "--");
                WriteDataCell(writer, row, 4, "--");
            }
            WriteDataCell(writer, row, 5, VectorSolutionTypeName(result.type));
            // The ratio is held in tenths: 235 is printed as 23.5.
            WriteDataCell(writer, row, 6, platform::Format("%4.1f", result.ratioX10 / 10.0));
            WriteDataCell(writer, row, 7, platform::Format("%.4lf", result.rms));
            // The orbit test is optional. Without it each solved baseline is shown with the
            // broadcast ephemeris.
            const bool precise = input.hasPreciseOrbit && input.hasPreciseOrbit(*vector);
            WriteDataCell(writer, row, 8, precise ? "精密" : "广播");
            WriteDataCell(writer, row, 9, platform::Format("%.4lf", result.precision3D));
            WriteDataCell(writer, row, 10, platform::Format("%.4lf", result.precisionH));
            WriteDataCell(writer, row, 11, platform::Format("%.4lf", result.precisionV));
        } else {
            // A baseline without a solution keeps its row, with dashes in the solution columns 2
            // to 11. The satellite counts after it are still written.
            for (int column = 2; column <= 11; ++column) WriteDataCell(writer, row, column, "--");
        }
        // The four counts fill columns 12 to 15 and so must come in the order of the titles: GPS,
        // Glonass, BeiDou, Galileo.
        int counts[4] = {};
        vector->CountSatellitesBySystem(counts[0], counts[1], counts[2], counts[3]);
        for (int system = 0; system < 4; ++system)
            WriteDataCell(writer, row, 12 + system, platform::Format("%d", counts[system]));
        ++row;
    }
    CloseTable(*this, writer);
    return 1;
}

int COutReport::WriteLoopSection(CHtmlFrameDoc* writer, const ClosureReportInput& input) {
    OpenListTable(*this, writer, kLoopTitle,
                  {kLoopTitle, "类型", "状态", "环总长(m)", "X闭合差(m)", "Y闭合差(m)", "Z闭合差(m)", "相对误差(ppm)"});
    int row = 2;
    for (size_t k = 0; k < input.loops.size(); ++k) {
        const CCycle* loop = input.loops[k];
        // Loops that the settings hide are skipped without using up a table row.
        if (!loop || !IsListed(loop->GetLoopType(), *input.config)) continue;
        const ClosureTest t = loop->CheckClosure(*input.config);
        // The number after C is the position in input.loops, not the row: if loop 1 is hidden, the
        // table shows C0 and then C2. Loop 2 with three baselines reads "C2", its name, then
        // "(3基线)".
        WriteDataCell(writer, row, 1,
                      platform::Format("C%d%s(%d%s)", static_cast<int>(k), EscapeHtml(loop->GetName()).c_str(),
                                       loop->GetVectorCount(), "基线"));
        WriteDataCell(writer, row, 2, LoopTypeText(loop->GetLoopType()));
        // Whether the loop can be assessed is asked first, so a loop without a verdict is not
        // shown as failed.
        WriteDataCell(writer, row, 3, !t.assessable ? "无法评估" : t.passed ? "通过" : "失败");
        // These fill columns 4 to 8 in the order of the titles. They are printed whatever the
        // verdict is.
        const double values[5] = {t.totalLength, t.ex, t.ey, t.ez, t.ppmPerVector};
        for (int i = 0; i < 5; ++i) WriteDataCell(writer, row, 4 + i, platform::Format("%.6lf", values[i]));
        ++row;
    }
    CloseTable(*this, writer);
    return 1;
}

int COutReport::WriteLoopSummary(CHtmlFrameDoc* writer, const ClosureReportInput& input) {
    OpenSection(*this, writer, kSummaryTitle, false);
    writer->BeginTable(1);
    // The counters come ready made from the input. They are not counted from the rows of the loop
    // table, which leaves out the types switched off in the settings.
    const LoopCounters& counts = input.statistics;
    const std::pair<const char*, std::string> rows[] = {
        {"闭合环最小PPM", platform::Format("%f", input.config->m_minPpm)},
        {"闭合环最小闭合差", platform::Format("%f", input.config->m_minMisclosure)},
        {"闭合环总数", platform::Format("%d", counts.reported)},
        {"闭合环节点数", platform::Format("%d", counts.largestLoop)},
        {"检测通过闭合环数", platform::Format("%d", counts.passed)},
        {"检测失败闭合环数", platform::Format("%d", counts.failed)},
    };
    int row = 1;
    for (const auto& [label, value] : rows) {
        writer->WriteCell(row, 1, 1, 1, label, 1, 1, 1);
        writer->WriteCell(row, 1, 2, 1, value, 0, 1, 1);
        ++row;
    }
    CloseTable(*this, writer);
    return 1;
}

int COutReport::WriteNetworkPicture(CHtmlFrameDoc* writer, const ClosureReportInput& input) {
    platform::Canvas* dc = writer->CreateCanvas(kPictureWidth, kPictureHeight);
    // The ground and the frame come before the network, as the fill would otherwise cover it.
    dc->FillSolidRect({0, 0, kPictureWidth, kPictureHeight}, platform::RGB(255, 255, 255));
    dc->Rectangle(0, 0, kPictureWidth, kPictureHeight);
    SetSubSectionNumber(GetSubSectionNumber() + 1);
    writer->WriteHeading(0, platform::Format("%d.%d %s", GetSectionNumber(), GetSubSectionNumber(), kNetworkTitle));
    // Without a drawing callback the picture is still saved and registered, as an empty frame.
    if (input.drawNetwork) input.drawNetwork(dc, kPictureWidth, kPictureHeight);
    // The picture has to be saved after the drawing is complete, and the name here must stay the
    // same as in the image reference below, apart from the extension.
    writer->SaveCanvas("NetWork");
    writer->WriteImage("NetWork.bmp");
    WSection entry{GetSectionNumber(), GetSubSectionNumber()};
    // Marks this register entry as a picture, which sets it apart from the entries of the headings
    // and tables.
    entry.picture = 1;
    AddSection(entry);
    return 1;
}
