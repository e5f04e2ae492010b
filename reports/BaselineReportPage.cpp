// The static baseline report page of one vector: the sections around the
// solver's own tables, the three pictures and the page itself.
#include <algorithm>
#include <ctime>

#include "core/Angle.h"
#include "core/EnumTexts.h"
#include "core/Satellites.h"
#include "model/LineEndFile.h"
#include "model/Satellite.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "processing/BlProcessConfig.h"
#include "processing/Geodetic.h"
#include "reports/AdjustmentReport.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"
#include "reports/ReportSource.h"
#include "reports/ReportText.h"
#include "reports/SatChart.h"

namespace {

using platform::Format;

// localtime_r fills a local struct, not the shared buffer of localtime. The text is 20 characters
// for a four-digit year, well inside the 64.
std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &local);
    return text;
}

// Codes without a name print "Unknow" instead of stopping the report; the troposphere text below
// follows the same rule.
std::string IonoModelText(int model) { return model == 0 ? "禁用" : model == 1 ? "自动" : "Unknow"; }
std::string TropoModelText(int model) {
    return model == 0 ? "禁用" : model == 1 ? "Improved Hopfield" : model == 2 ? "Saastamoinen" : "Unknow";
}

// A picture under its heading. A canvas cannot be empty: a picture of no
// height (no satellite to chart) is the heading alone.
template <class Draw>
void Picture(CHtmlReportWriter& w, const char* heading, int height, Draw draw) {
    // The heading is written before the height is tested, so the section stays visible even when
    // there is nothing to draw.
    w.WriteHeading(heading, 3);
    if (height < 1) return;
    // The canvas lives only for this call: draw fills it, its pixels are encoded as a 16-bit
    // bitmap, and the writer receives the encoded image. Drawing must be finished before Pixels()
    // is read.
    platform::CairoCanvas canvas(w.GetContentWidth(), height);
    draw(canvas);
    w.WriteImage(platform::EncodeBmp(canvas.Pixels(), platform::BmpDepth::Bits16));
}

// Gives null both for a missing end and for an end that is not an observation file, so callers
// have one case to test.
const CObsFile* FileOf(LineEndFile* end) { return dynamic_cast<const CObsFile*>(end); }

}  // namespace

void CBaselineReport::OpenInBrowser(const std::string& pagePath) { platform::OpenWithDefaultApp(pagePath); }

bool CBaselineReport::Write(const std::string& folder, const std::string& styleFile, CVector& vector,
                            const Opener& opener) {
    // The title names the page file as one component inside the folder.
    const std::string title = "基线报告(" + vector.GetName() + ")";
    CHtmlReportWriter w(title, folder, styleFile, 920);
    // Nothing may be written before the page has begun, and a failure here ends the report without
    // opening anything.
    if (!w.BeginPage()) return false;
    const LineEndFile* startFile = vector.GetStartFile();
    // A vector may lack a start file, and a file may lack a station. Either leaves start null,
    // which has to be tested before its position is read.
    const CStation* start = startFile ? startFile->GetStation() : nullptr;
    w.WriteHeading(title, 0);
    WriteProjectTable(w);
    WriteCoordinateSystemTable(w, m_document->GetGeodetic()->GetDatum());
    WriteSettingsTable(w);
    WriteAttributesTable(w, vector);
    WriteResultTable(w, vector, start ? start->GetPosition() : BLH());
    WritePictures(w, vector);
    // The sections say whether they wrote anything, but the page does not depend on it: an absent
    // one simply leaves no gap in the order. The observation times need the vector's start week to
    // become dates.
    WriteObservationTable(w, vector, vector.GetStartWeek());
    WriteCycleSlipTable(w, vector);
    WriteIonosphereTable(w, vector);
    WriteGlonassChannelTable(w, vector);
    WriteSolutionStages(w, vector);
    WriteReportTimeStamp(w);
    // The page counts as complete only once EndPage succeeds. The opener runs after that, so the
    // browser is not handed a page that failed to finish.
    if (!w.EndPage()) return false;
    // An empty opener is allowed: the page is written, nothing is opened and the result is still
    // true.
    if (opener) opener(w.GetFilePath());
    return true;
}

void CBaselineReport::WriteProjectTable(CHtmlReportWriter& w) const {
    w.BeginTable("项目属性", 0, 2);
    // The project name is free text and is escaped before it becomes a cell. The creation date is
    // the moment this page is written, not a date stored with the project.
    for (const auto& [label, value] : {std::pair<const char*, std::string>{"项目名称", EscapeHtml(m_document->GetProjectName())},
                                       {"创建日期", LocalTime()}}) {
        w.BeginRow(0);
        w.WriteCell(label, 2);
        w.WriteCell(value, 0);
        w.EndRow();
    }
    w.EndTable(0);
}

void CBaselineReport::WriteSettingsTable(CHtmlReportWriter& w) const {
    const CBlProcessConfig* c = m_document->GetBlProcessConfig();
    // Without a processing configuration the whole settings section is left out.
    if (!c) return;
    auto on = [](bool v) { return std::string(v ? "使用" : "禁用"); };
    // Every row holds two pairs of label and value. The interval is kept in milliseconds and shown
    // in seconds, so 15000 prints as 15.00. A system reads as used only when its setting is
    // exactly 1. The first dimension must match the loop bound below when a row is added.
    const std::string rows[11][4] = {
        {"采样间隔(秒)", Format("%.2f", c->GetSampleIntervalMs() / 1000.0), "高度截止角(度)",
         Format("%d", c->GetElevationMask())},
        {"GPS观测量", on(c->GetSystemUse(1) == 1), "BDS观测量", on(c->GetSystemUse(2) == 1)},
        {"GLONASS观测量", on(c->GetSystemUse(3) == 1), "GALILEO观测量", on(c->GetSystemUse(4) == 1)},
        {"模糊度允许部分固定", on(c->GetPartialFixing() != 0), "使用伪距进行静态解算", on(c->GetUsePseudorange() != 0)},
        {"电离层改正模型", IonoModelText(c->GetIonoModel()), "对流层改正模型", TropoModelText(c->GetTropoModel())},
        {"最小历元数", Format("%d", c->GetMinEpochs()), "最大历元数", Format("%d", c->GetMaxEpochs())},
        {"最小观测时长(min)", Format("%d", c->GetMinDurationMin()), "最大观测距离(km)",
         Format("%.1f", c->GetMaxDistanceKm())},
        {"粗差容忍系数", Format("%.1f", c->GetGrossErrorFactor()), "警告比率(Ratio)", Format("%.1f", c->GetWarningRatio())},
        {"北斗时差(秒)", Format("%.1f", c->GetBdsTimeOffset()), "温度(C)", Format("%.1f", c->GetTemperature())},
        {"气压(mb)", Format("%.1f", c->GetPressure()), "相对湿度(%)", Format("%.1f", c->GetHumidity())},
        {"参考卫星", Format("%d", c->GetRefSatellite()), "启用失锁提示(LLI)", on(c->GetLliWarning() != 0)},
    };
    w.BeginTable("解算参数", 2, 3);
    for (int r = 0; r < 11; ++r) {
        w.BeginRow(2);
        for (int k = 0; k < 4; ++k) w.WriteCell(rows[r][k], r == 10 && k == 0 ? 2 : 0);
        w.EndRow();
    }
    w.EndTable(0);
}

void CBaselineReport::WriteAttributesTable(CHtmlReportWriter& w, const CVector& vector) {
    const CObsFile* files[2] = {FileOf(vector.GetStartFile()), FileOf(vector.GetEndFile())};
    const char* labels[10] = {"观测文件", "站点",   "WGS84纬度", "WGS84经度", "大地高",
                              "接收机",   "天线相位中心高", "测量到", "天线类型", "星历类型"};
    // Indexed by end first and attribute second. Both ends are collected before the table starts,
    // because each table row shows the same attribute of the two ends side by side.
    std::string values[2][10];
    for (int k = 0; k < 2; ++k) {
        const CObsFile* f = files[k];
        if (!f) {
            // A missing end still fills all ten cells, so the other end's column keeps its place.
            std::fill(values[k], values[k] + 10, "--");
            continue;
        }
        // This is the observation file's own position, whereas the result table starts from the
        // station's position, so the two need not agree.
        const BLH p = f->GetPosition();
        LATITUDE lat;
        lat.SetValue(p.B);
        LONGITUDE lon;
        lon.SetValue(p.L);
        // The order must follow labels exactly, as they are joined only by index. Text taken from
        // the observation file is escaped here, before it reaches the writer.
        const std::string v[10] = {EscapeHtml(f->GetFileName()),
                                   EscapeHtml(f->GetMarkerName()),
                                   EscapeHtml(lat.Format(5)),
                                   EscapeHtml(lon.Format(5)),
                                   Format("%.4f", p.H),
                                   EscapeHtml(f->GetReceiverId()),
                                   Format("%.4f", f->GetAntennaHeight()),
                                   EscapeHtml(GetAntennaHeightRefName(f->GetAntennaHeightMethod())),
                                   EscapeHtml(f->GetAntennaType()),
                                   f->HasPreciseOrbitFile() ? "精密" : "广播"};
        std::copy(v, v + 10, values[k]);
    }
    w.BeginTable("基线属性", 2, 3);
    for (int r = 0; r < 10; ++r) {
        w.BeginRow(2);
        w.WriteCell(labels[r], 2);
        w.WriteCell(values[0][r], 0);
        w.WriteCell(values[1][r], 0);
        w.EndRow();
    }
    w.EndTable(0);
}

void CBaselineReport::WritePictures(CHtmlReportWriter& w, CVector& vector) const {
    const int width = w.GetContentWidth();
    Picture(w, "单历元固定误差", 200, [&](platform::Canvas& dc) {
        // The rectangle repeats the canvas height of 200 given to Picture; change both together,
        // or the drawing no longer fits its canvas.
        vector.DrawEpochErrors(&dc, {0, 0, width, 200}, true, true, true, true);
    });
    SatChart chart;
    const CBlProcessConfig* config = m_document->GetBlProcessConfig();
    int added = 0;
    for (int i = 0; i < vector.GetSatelliteCount(); ++i) {
        CSatellite* s = vector.GetSatellite(i);
        if (!s) continue;
        int system = GetSatSystem(s->GetId());
        // The two BeiDou generations are folded into the one BeiDou system, since the
        // configuration has a single setting for both.
        if (system == kSysBds2 || system == kSysBds3) system = kSysBds;
        // A satellite is left out only when its system's setting is 2. Systems outside 1 to 4 have
        // no setting to ask for and are charted, as is every satellite when there is no
        // configuration.
        if (config && system >= 1 && system <= 4 && config->GetSystemUse(system) == 2) continue;
        chart.Add(s);
        // Counts only the satellites that reached the chart. Each one gets 25 pixels of height, so
        // six make a picture 150 high.
        ++added;
    }
    // Zero satellites make no picture rather than a canvas of no height.
    Picture(w, "卫星", 25 * added, [&](platform::Canvas& dc) { chart.Draw(dc, {0, 0, width, 25 * added}); });
    Picture(w, "质量", 300, [&](platform::Canvas& dc) {
        // The plot call needs these two variables, but the report does not read them afterwards.
        double pixelsPerSecond = 0.0;
        int startTime = 0;
        vector.DrawQualityPlot(&dc, {0, 0, width, 300}, 0, pixelsPerSecond, startTime);
    });
}
