/*
 * Turns the finished statistics of one observation file into an HTML page and answers the path of
 * that page. WriteQualityReport opens the page, lets one helper per section write its table
 * through the shared CHtmlReportWriter, and closes it. The helpers read the file, the statistics
 * and the limits from the same QualityReportInput and compute no statistics beyond ratios and
 * means for display, so the Compute passes of ObsQualityStats have to be finished first. Table
 * rows are streamed cell by cell, which means the cells written must follow the order of the
 * header titles.
 */
#include "tools/quality/QualityReport.h"

#include <cmath>
#include <ctime>

#include "core/Satellites.h"
#include "platform/Text.h"
#include "reports/HtmlReportWriter.h"
#include "reports/ReportText.h"

namespace {

constexpr const char* kPass = "通过";
constexpr const char* kFail = "失败";
constexpr const char* kDash = "--";
// Codes passed to CHtmlReportWriter as plain ints. The heading codes count from zero, so kH3 is 2
// and kH4 is 3.
constexpr int kInfoTable = 0;
constexpr int kNormalTable = 1;
constexpr int kPlainRow = 0;
constexpr int kAlternatingRow = 2;
constexpr int kPlainCell = 0;
constexpr int kFailCell = 1;
constexpr int kNameCell = 2;
constexpr int kH1 = 0;
constexpr int kH3 = 2;
constexpr int kH4 = 3;

// Limits the per-satellite tables to four index blocks. With the offsets of QualitySatelliteText
// they begin at G01 (1), R01 (38), E01 (71) and C01 (141); the gaps 62-70 and 107-140 and
// everything above 203 get no row.
bool InReportRanges(int sat) {
    return (sat >= 1 && sat <= 37) || (sat >= 38 && sat <= 61) || (sat >= 71 && sat <= 106) ||
           (sat >= 141 && sat <= 203);
}

// The value is escaped because file names and folders may hold characters such as & or <. The name
// goes out as it is, so pass literals that are already valid HTML.
void NameRow(CHtmlReportWriter& w, const char* name, const std::string& value) {
    w.BeginRow(kPlainRow);
    w.WriteCell(name, kNameCell);
    w.WriteCell(EscapeHtml(value), kPlainCell);
    w.EndRow();
}

void Verdict(CHtmlReportWriter& w, bool pass) { w.WriteCell(pass ? kPass : kFail, pass ? kPlainCell : kFailCell); }

void WriteReportProperties(CHtmlReportWriter& w, const QualityReportInput& in) {
    const CObsFile& f = *in.file;
    w.BeginTable("项目属性", kInfoTable, kH3);
    NameRow(w, "文件", f.GetFileName());
    NameRow(w, "路径", f.GetFolder());
    NameRow(w, "开始历元", f.GetStartTimeText());
    NameRow(w, "结束历元", f.GetEndTimeText());
    int span = f.GetDuration();
    // A negative duration means the file runs over the end of the GPS week, so one week of seconds
    // is added: -601200 becomes 3600 and prints as 01:00:00. Hours are not wrapped at a day, so
    // 90000 s prints as 25:00:00.
    if (span < 0) span += 604800;
    NameRow(w, "观测时长", platform::Format("%02d:%02d:%02d", span / 3600, span / 60 % 60, span % 60));
    NameRow(w, "采样间隔(秒)", platform::Format("%0.3f", f.GetInterval() / 1000.0));
    NameRow(w, "高度截止角(度)", platform::Format("%0.1f", in.cutoffDeg));
    NameRow(w, "初始坐标", f.GetPositionText());
    if (!in.excluded.empty()) {
        std::string list;
        for (int sat : in.excluded) list += (list.empty() ? "" : ",") + QualitySatelliteText(sat);
        NameRow(w, "剔除卫星", list);
    }
    w.EndTable(0);
}

// How a group's row is laid out. alwaysShown lifts just the signal-strength condition; a group
// without observations is skipped all the same. hasMp5 and hasS5 turn a value without meaning for
// the group into a dash, which keeps the columns aligned.
struct GroupRow {
    int group;
    const char* label;
    bool alwaysShown;
    bool hasMp5;
    bool hasS5;
};

const GroupRow kGroupRows[] = {
    {kQualityGps, "GPS", true, true, true},
    {kQualityBds, "BDS", true, true, true},
    {kQualityBdsSet2, "BD3(B1cB2aB2b)", false, true, true},
    {kQualityBdsSet3, "BD3(B1AB3AB3Q)", false, false, true},
    {kQualityAbove400, "XW(F1B2BB3A)", false, true, true},
    {kQualityGlonass, "GLONASS", true, false, false},
    {kQualityGalileo, "GALILEO", true, true, true},
};

void WriteQualityTable(CHtmlReportWriter& w, const QualityReportInput& in) {
    const ObsQualityStats& s = *in.stats;
    w.BeginTable("质检结论", kNormalTable, kH3);
    w.BeginTitleRow();
    for (const char* h : {"系统", "状态", "MP1", "MP2", "MP5", "周跳", "周跳比", "完整率", "S1", "S2", "S5", "P1", "P2",
                          "P3", "L1", "L2", "L3"})
        w.WriteHeaderCell(h);
    w.EndRowNoCount();
    std::array<int, 3> strengthSum{};
    std::array<int, 3> strengthCount{};
    for (const GroupRow& row : kGroupRows) {
        const int signals = row.hasS5 ? 3 : 2;
        bool hasSignal = false;
        // Looks only at the signals the row will print, so a third-signal average cannot bring in
        // a group whose S5 cell is a dash.
        for (int j = 0; j < signals; ++j) hasSignal = hasSignal || s.GetSignalStrength(row.group, j).average > 0;
        // A system the file does not hold gets no row: a verdict or a row of
        // dashes would read as a system that failed. One the file holds gets
        // its full row even when the file records no signal strength.
        if (s.GetGroup(row.group).observations == 0) continue;
        if (!hasSignal && !row.alwaysShown) continue;
        const GroupQualityStats& g = s.GetGroup(row.group);
        const double completeness = s.GetCompleteness(row.group);
        w.BeginRow(kAlternatingRow);
        w.WriteCell(row.label, kPlainCell);
        Verdict(w, QualityPasses(in.limits, g.mp1, g.mp2, completeness, g.slips, g.slipRatio));
        w.WriteCell(platform::Format("%.3f", std::fabs(g.mp1)), kPlainCell);
        w.WriteCell(platform::Format("%.3f", std::fabs(g.mp2)), kPlainCell);
        w.WriteCell(row.hasMp5 ? platform::Format("%.3f", std::fabs(g.mp5)) : kDash, kPlainCell);
        w.WriteCell(platform::Format("%d", g.slips), kPlainCell);
        w.WriteCell(platform::Format("%d", g.slipRatio), kPlainCell);
        w.WriteCell(platform::Format("%.2f%%", completeness * 100), kPlainCell);
        for (int j = 0; j < 3; ++j) {
            const int average = s.GetSignalStrength(row.group, j).average;
            w.WriteCell(j < signals ? platform::Format("%d", average) : kDash, kPlainCell);
            // Zero averages stay out of the sums for the ALL row, because a group without strength
            // records would pull the mean down.
            if (j < signals && average > 0) {
                strengthSum[static_cast<size_t>(j)] += average;
                ++strengthCount[static_cast<size_t>(j)];
            }
        }
        // The noise arrays are indexed by system code, not by quality group, hence the conversion.
        const int code = QualityGroupSystemCode(row.group);
        // Zero noise on the first signal stands for no sample and turns all six noise cells into
        // dashes. If the first signal has noise, a missing later one prints as 0.000.
        const bool noNoise = std::fabs(s.GetCodeNoise(code, 0)) <= 1e-20;
        for (int j = 0; j < 3; ++j)
            w.WriteCell(noNoise ? kDash : platform::Format("%.3f", s.GetCodeNoise(code, j)), kPlainCell);
        for (int j = 0; j < 3; ++j)
            w.WriteCell(noNoise ? kDash : platform::Format("%.3f", s.GetPhaseNoise(code, j)), kPlainCell);
        w.EndRow();
    }

    // ALL: the main systems together.
    int groupsObserved = 0, observations = 0;
    for (int group : {kQualityGps, kQualityBds, kQualityBdsSet2, kQualityGlonass, kQualityGalileo}) {
        observations += s.GetGroup(group).observations;
        if (s.GetGroup(group).observations > 0) ++groupsObserved;
    }
    const int total = s.GetTotalSlips();
    // The slips cell of the ALL row is a truncated mean per observed group: 10 slips over 4 groups
    // show as 2. The ratio uses the total instead, so 12000 observations with those 10 slips give
    // 1200. Both divisions are guarded against a zero divisor.
    const int slips = groupsObserved > 0 ? static_cast<int>(static_cast<float>(total) / groupsObserved) : 0;
    const int ratio = total > 0 ? static_cast<int>(static_cast<float>(observations) / static_cast<float>(total))
                                : observations;
    w.BeginRow(kAlternatingRow);
    w.WriteCell("ALL", kPlainCell);
    // The verdict takes the total, not the mean shown in the row. Three slips over four groups
    // display as 0 but still have to pass the ratio test.
    Verdict(w, QualityPasses(in.limits, s.GetOverallMp1(), s.GetOverallMp2(), s.GetOverallCompleteness(), total,
                             ratio));
    w.WriteCell(platform::Format("%.3f", std::fabs(s.GetOverallMp1())), kPlainCell);
    w.WriteCell(platform::Format("%.3f", std::fabs(s.GetOverallMp2())), kPlainCell);
    w.WriteCell(kDash, kPlainCell);
    w.WriteCell(platform::Format("%d", slips), kPlainCell);
    w.WriteCell(platform::Format("%d", ratio), kPlainCell);
    w.WriteCell(platform::Format("%.2f%%", s.GetOverallCompleteness() * 100), kPlainCell);
    for (size_t j = 0; j < 3; ++j) {
        // An unweighted mean of the group averages, truncated: 45 and 40 give 42, however many
        // samples stand behind either.
        const int mean = strengthCount[j] > 0 ? static_cast<int>(static_cast<float>(strengthSum[j]) /
                                                                 static_cast<float>(strengthCount[j]))
                                              : 0;
        w.WriteCell(platform::Format("%d", mean), kPlainCell);
    }
    // The noise values are formed per system, so the combined row fills P1 to L3 with dashes to
    // reach the 17 columns of the header.
    for (int i = 0; i < 6; ++i) w.WriteCell(kDash, kPlainCell);
    w.EndRow();
    w.EndTable(0);
    w.WriteTableNote(platform::Format("[ MP1 %s:%.3f | MP2 %s:%.3f | %s %s:%.1f | %s %s:%.3f%% ] ", "阀值",
                                      in.limits.mp1, "阀值", in.limits.mp2, "周跳比", "阀值", in.limits.slipRatio,
                                      "完整率", "阀值", in.limits.completeness));
}

void WriteMultipathTable(CHtmlReportWriter& w, const QualityReportInput& in) {
    w.BeginTable("多路径", kNormalTable, kH4);
    w.BeginTitleRow();
    for (const char* h : {"卫星", "MP1", "阀值", "判定结论", "MP2", "阀值", "判定结论", "MP5"}) w.WriteHeaderCell(h);
    w.EndRowNoCount();
    // Index 800 is the last slot of the statistics (kSatelliteSlots is 801); GetSatellite throws
    // beyond it.
    for (int sat = 1; sat <= 800; ++sat) {
        if (!InReportRanges(sat)) continue;
        const SatelliteQualityStats& s = in.stats->GetSatellite(sat);
        // Three zeros are the initial state of a satellite slot, so such a satellite has no
        // multipath result and would otherwise show a hollow pass.
        if (std::fabs(s.mp1) <= 1e-20 && std::fabs(s.mp2) <= 1e-20 && std::fabs(s.mp5) <= 1e-20) continue;
        w.BeginRow(kAlternatingRow);
        w.WriteCell(QualitySatelliteText(sat), kPlainCell);
        w.WriteCell(platform::Format("%.4f", s.mp1), kPlainCell);
        w.WriteCell(platform::Format("%.3f", in.limits.mp1), kPlainCell);
        // The cell prints the signed value while the verdict compares its magnitude; a value equal
        // to the limit fails.
        Verdict(w, in.limits.mp1 > std::fabs(s.mp1));
        w.WriteCell(platform::Format("%.4f", s.mp2), kPlainCell);
        w.WriteCell(platform::Format("%.3f", in.limits.mp2), kPlainCell);
        Verdict(w, in.limits.mp2 > std::fabs(s.mp2));
        w.WriteCell(GetSatSystem(sat) == kSysGlonass ? kDash : platform::Format("%.4f", s.mp5), kPlainCell);
        w.EndRow();
    }
    w.EndTable(0);
}

void WriteCompletenessTable(CHtmlReportWriter& w, const QualityReportInput& in) {
    w.BeginTable("完整率", kNormalTable, kH4);
    w.BeginTitleRow();
    for (const char* h : {"卫星", "理论值", "实际值", "完整率", "阀值", "判定结论", "周跳"}) w.WriteHeaderCell(h);
    w.EndRowNoCount();
    for (int sat = 1; sat <= 800; ++sat) {
        if (!InReportRanges(sat)) continue;
        const int expected = in.file->GetExpectedBySatellite(sat);
        // Skips satellites that were not expected at all and keeps the division below from a zero
        // divisor.
        if (expected == 0) continue;
        const int observed = in.file->GetObservedBySatellite(sat);
        // The cast comes before the division, as integer division would cut nearly all values to
        // 0. For 2850 of 3000 the result is 95, already in percent like the limit, unlike the
        // fraction GetCompleteness returns.
        const double percent = static_cast<double>(observed) / expected * 100;
        w.BeginRow(kAlternatingRow);
        w.WriteCell(QualitySatelliteText(sat), kPlainCell);
        w.WriteCell(platform::Format("%7d", expected), kPlainCell);
        w.WriteCell(platform::Format("%7d", observed), kPlainCell);
        w.WriteCell(platform::Format("%.4f%%", percent), kPlainCell);
        w.WriteCell(platform::Format("%.3f%%", in.limits.completeness), kPlainCell);
        Verdict(w, percent > in.limits.completeness);
        w.WriteCell(platform::Format("%d", in.stats->GetSatellite(sat).slips), kPlainCell);
        w.EndRow();
    }
    w.EndTable(0);
}

void WriteReportTimestamp(CHtmlReportWriter& w) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's structure, so the result does not depend on the static buffer
    // that localtime shares.
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S] ", &local);
    w.WriteEndNote(std::string(text) + " ");
}

}  // namespace

bool QualityPasses(const QualityLimits& limits, double mp1, double mp2, double completeness, int slips,
                   int slipRatio) {
    // Completeness arrives as a fraction and its limit in percent: 0.93 passes against 90 because
    // 0.93 > 0.9. With a ratio limit of 4000, 20000 observations and 4 slips pass (5000), while 6
    // slips fail (3333). A NaN in mp1, mp2 or completeness makes its comparison false and so fails
    // the group.
    return limits.mp1 > std::fabs(mp1) && limits.mp2 > std::fabs(mp2) && completeness > limits.completeness / 100 &&
           (slips == 0 || slipRatio > limits.slipRatio);
}

// Subtracts the offset of the system's index block to get the number within it: 38 becomes R01,
// 141 becomes C01 and 211 becomes B01. Other systems keep the full index, such as X405.
std::string QualitySatelliteText(int sat) {
    switch (GetSatSystem(sat)) {
    case kSysGps: return platform::Format("G%02d", sat);
    case kSysGlonass: return platform::Format("R%02d", sat - 37);
    case kSysGalileo: return platform::Format("E%02d", sat - 70);
    case kSysBds: return platform::Format("C%02d", sat - 140);
    case kSysBds2: return platform::Format("B%02d", sat - 210);
    case kSysBds3: return platform::Format("Q%02d", sat - 280);
    default: return platform::Format("X%03d", sat);
    }
}

int QualityGroupSystemCode(int group) {
    switch (group) {
    case kQualityGps: return kSysGps;
    case kQualityBds: return kSysBds;
    case kQualityBdsSet2: return kSysBds2;
    case kQualityBdsSet3: return kSysBds3;
    case kQualityAbove400: return kSysFurther;
    case kQualityGlonass: return kSysGlonass;
    case kQualityGalileo: return kSysGalileo;
    // Code 0 is still a valid index into the noise arrays, so an unknown group does not make their
    // bounds check throw.
    default: return 0;
    }
}

// Both in.file and in.stats are dereferenced without a check and must be set. An empty result
// covers a page that could not be begun as well as one that failed at the end; the path is handed
// out only once EndPage succeeds.
std::string WriteQualityReport(const QualityReportInput& in) {
    const std::string title = "数据质量报告(" + in.file->GetFileTitle() + ")";
    CHtmlReportWriter w(title, in.reportFolder, in.styleFile, 920);
    if (!w.BeginPage()) return {};
    w.WriteHeading("数据质量报告", kH1);
    WriteReportProperties(w, in);
    WriteQualityTable(w, in);
    WriteMultipathTable(w, in);
    WriteCompletenessTable(w, in);
    WriteReportTimestamp(w);
    return w.EndPage() ? w.GetFilePath() : std::string();
}
