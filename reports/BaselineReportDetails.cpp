// The solver's account of one vector, row by row from its report record.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/Angle.h"
#include "core/Coordinates.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"

namespace {

// Column capacities of the record: a count read from a damaged or foreign
// project file must never take a row past them.
constexpr int kArcCapacity = 60;
// Each table clamps its row count with the capacity of its own columns. If a column in the record
// changes length, the constant here must change with it, or the clamp lets rows through that the
// column does not have.
constexpr int kSlipCapacity = 600;
constexpr int kIonoCapacity = 600;
constexpr int kStageCapacity = 5;
constexpr int kAmbiguityCapacity = 300;
constexpr int kAmbiguity2Capacity = 600;
constexpr int kGlonassSlots = 24;
// This is the highest stage index, one below kStageCapacity because stages count from 0. Five
// stages are 0 to 4.
constexpr int kLastStage = 4;

// Both ends matter: 700 rows against a capacity of 600 become 600, and a negative count becomes 0.
// Callers can therefore treat anything below 1 as an absent section and use the result directly as
// a loop bound.
int Rows(int32_t count, int capacity) { return std::clamp<int>(count, 0, capacity); }

// Cells are views that are read only during the call, so literals and temporaries of the calling
// expression both work. The title list and the DataRow lists under it are matched by position
// alone, and nothing checks that their lengths agree.
void TitleRow(CHtmlReportWriter& w, std::initializer_list<std::string_view> cells) {
    w.BeginTitleRow();
    for (std::string_view c : cells) w.WriteHeaderCell(c);
    w.EndRowNoCount();
}

void DataRow(CHtmlReportWriter& w, std::initializer_list<std::string> cells) {
    w.BeginRow(2);
    for (const std::string& c : cells) w.WriteCell(c, 0);
    w.EndRow();
}

std::string Int(int value) { return platform::Format("%d", value); }
std::string Fixed3(double value) { return platform::Format("%0.3f", value); }
std::string Fixed4(double value) { return platform::Format("%0.4f", value); }

// The record's times are seconds without a week, so the caller supplies the week that turns them
// into a date. Date and time come back as separate strings and are joined by one space.
std::string DateTimeText(int week, int seconds) {
    std::string date, time;
    FormatGpsDateTime(week, seconds, date, time);
    return date + " " + time;
}

std::string LatitudeText(double radians) {
    LATITUDE b;
    b.SetValue(radians);
    return b.Format(5);
}

std::string LongitudeText(double radians) {
    LONGITUDE l;
    l.SetValue(radians);
    return l.Format(5);
}

// Checks the index against the rows that are really filled, not just the capacity. With
// summaryRows at 3, stages 0 to 2 pass and 3 fails; a count of 9 is clamped to 5, so 4 passes and
// 5 fails. A negative index fails on the first test.
bool ValidStage(const tag_BaselineReport& r, int stage) {
    return stage >= 0 && stage <= kLastStage && stage < Rows(r.summaryRows, kStageCapacity);
}

// The candidates block of both ambiguity tables: the columns are parallel
// arrays of the record, best first as the table shows them.
struct AmbiguityColumns {
    // Must already be clamped to the capacity of the columns below, since plain pointers carry no
    // length and the row loop relies on this number alone.
    int rows;
    // The columns are borrowed from the vector's record and not copied, so the struct may be used
    // only while that vector is alive and unchanged.
    const uint8_t* sat;
    const uint8_t* flag;
    // Callers fill this struct by position. The next three columns share one type, so swapping
    // them would still compile and would print the candidates under the wrong titles.
    const int32_t* best;
    const int32_t* first;
    const int32_t* second;
    const double* floatValue;
    const double* sigma;
};

// Leaves before opening a table when there are no rows, so an unused candidate block adds nothing
// to the page, not even the separator.
bool WriteAmbiguityColumns(CHtmlReportWriter& w, const AmbiguityColumns& a) {
    if (a.rows < 1) return false;
    // An empty table with its separator line comes first, as the page
    // always had it.
    w.BeginPlainTable(2);
    w.EndTable(1);
    w.BeginPlainTable(2);
    TitleRow(w, {"序号", "Flag", "Best", "First", "Second", "Float Amb.", "Sigma"});
    for (int i = 0; i < a.rows; ++i)
        DataRow(w, {FormatPrn(a.sat[i]), Int(a.flag[i]), Int(a.best[i]), Int(a.first[i]), Int(a.second[i]),
                    Fixed3(a.floatValue[i]), Fixed3(a.sigma[i])});
    w.EndTable(0);
    return true;
}

}  // namespace

// The kind is read from the record and may hold any number, so an unlisted one gets a fallback
// text and the stage is still printed.
std::string CBaselineReport::GetStageName(int kind) {
    switch (kind) {
    case 1: return "浮动";
    case 2: return "固定";
    case 3: return "宽巷";
    case 4: return "M-W宽巷";
    default: return "Unknow";
    }
}

std::string CBaselineReport::GetSignalName(int satellite, int signal) {
    // One flat table with three entries per system, after a single "?" at index 0. Galileo starts
    // at 10, so its signal 3 is 10 + 2 = 12, "E5b". GLONASS starts at 7 and has two names, so its
    // signal 3 lands on the "?" at 9. The largest index is 12, the last entry.
    static constexpr const char* kNames[13] = {"?",  "L1", "L2", "L5", "B1",  "B2", "B3",
                                               "G1", "G2", "?",  "E1", "E5a", "E5b"};
    // Turns the signal number into a place within the system's block of three: 2 gives 1, 3 gives
    // 2, and signal 1 or an unlisted number gives 0.
    const int base = signal == 2 ? 1 : signal == 3 ? 2 : 0;
    int offset = 0;
    switch (GetSatSystem(satellite)) {
    case kSysGps: offset = 1; break;
    case kSysBds: offset = 4; break;
    case kSysGlonass: offset = 7; break;
    case kSysGalileo: offset = 10; break;
    default: offset = 0; break;
    }
    return kNames[base + offset];
}

bool CBaselineReport::WriteObservationTable(CHtmlReportWriter& w, const CVector& vector, int week) {
    const tag_BaselineReport& r = vector.GetReport();
    const int n = Rows(r.arcRows, kArcCapacity);
    if (n < 1) return false;
    w.BeginTable("观测量", 2, 3);
    // The first column holds the satellite's PRN text, not a running number, although its title
    // reads like one. The other tables with this title do the same.
    TitleRow(w, {"序号", "开始历元", "结束历元", "历元总数", "开始时间", "结束时间"});
    for (int i = 0; i < n; ++i)
        DataRow(w, {FormatPrn(r.arcSat[i]), Int(r.arcFirst[i]), Int(r.arcLast[i]), Int(r.arcCount[i]),
                    DateTimeText(week, r.arcFirstTime[i]), DateTimeText(week, r.arcLastTime[i])});
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteCycleSlipTable(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    const int n = Rows(r.slipRows, kSlipCapacity);
    if (n < 1) return false;
    w.BeginTable("周跳", 2, 3);
    TitleRow(w, {"序号", "频率", "起点->终点", "应用", "修复", "舍弃", "迭代", "RMS", "删除"});
    // A row describes a satellite pair, reference satellite first, and the signal is named by the
    // reference satellite's system. The PRN strings passed to Format through c_str() are
    // temporaries that live until the whole row has been built.
    for (int i = 0; i < n; ++i)
        DataRow(w, {platform::Format("%s - %s", FormatPrn(r.slipRefSat[i]).c_str(), FormatPrn(r.slipSat[i]).c_str()),
                    GetSignalName(r.slipRefSat[i], r.slipCarrier[i]),
                    platform::Format("%d - %d", r.slipFirst[i], r.slipLast[i]), Int(r.slipUsable[i]),
                    Int(r.slipRepaired[i]), Int(r.slipMarked[i]), Int(r.slipPasses[i]), Fixed3(r.slipRmsCycles[i]),
                    "--"});
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteIonosphereTable(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    const int n = Rows(r.ionoRows, kIonoCapacity);
    if (n < 1) return false;
    w.BeginTable("电离层", 2, 3);
    // The rate is multiplied by 1000000 for the ppm column: 0.000002 prints as 2.000, where three
    // decimals of the raw value would show only 0.000. Rejected intervals keep their row and are
    // marked "Deleted" in the last column.
    TitleRow(w, {"序号", "Start", "Stop", "Lane", "Iono. Diff(m)", "Iono. Drift(ppm)", "Note"});
    for (int i = 0; i < n; ++i)
        DataRow(w, {FormatPrn(r.ionoSat[i]), Int(r.ionoFirst[i]), Int(r.ionoLast[i]),
                    r.ionoCombination[i] == 0 ? "L1/L2" : "L1/L5", Fixed3(r.ionoRangeM[i]),
                    Fixed3(r.ionoRateMS[i] * 1000000.0), r.ionoRejected[i] != 0 ? "Deleted" : "--"});
    w.EndTable(0);
    return true;
}

bool CBaselineReport::WriteGlonassChannelTable(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    // This table has no row count. A slot holding 0 is empty, and when all slots are empty the
    // section is left out.
    const bool any = std::any_of(std::begin(r.gloSlots), std::end(r.gloSlots), [](uint8_t s) { return s != 0; });
    if (!any) return false;
    w.BeginTable("GLONESS频偏", 2, 3);
    // The table lies on its side, with one column per used slot. Both loops skip the same empty
    // slots, which keeps each channel under its satellite: with slots 5, 0, 12 the title has two
    // satellites and the second row takes channels 0 and 2.
    w.BeginTitleRow();
    w.WriteHeaderCell("序号");
    for (int i = 0; i < kGlonassSlots; ++i)
        if (r.gloSlots[i] != 0) w.WriteHeaderCell(FormatPrn(r.gloSlots[i]));
    w.EndRowNoCount();
    w.BeginRow(2);
    w.WriteCell("频率", 0);
    for (int i = 0; i < kGlonassSlots; ++i)
        if (r.gloSlots[i] != 0) w.WriteCell(Int(r.gloChannels[i]), 0);
    w.EndRow();
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteSolutionStages(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    const int n = Rows(r.summaryRows, kStageCapacity);
    if (n < 1) return false;
    for (int i = 0; i < n; ++i) {
        w.WriteHeading("解算信息-" + GetStageName(r.summaryKind[i]), 3);
        // The results of the sub-tables can be ignored here, because every i below n passes
        // ValidStage.
        WriteStageStatistics(w, vector, i);
        WriteStageVector(w, vector, i);
        WriteStageEndPoints(w, vector, i);
        WriteStageCartesian(w, vector, i);
        WriteStageCofactors(w, vector, i);
        // The candidates belong to the stage that searched them: the float
        // stage of a two-stage run, the second stage of a three-stage one.
        if (n == 2 && i == 0) w.WriteHeading("解算信息-模糊度", 3);
        // Only runs of two or three stages print candidates. With two they follow stage 0, with
        // three they follow stage 1; with one, four or five stages both tables are left out.
        if ((n == 2 && i == 0) || (n == 3 && i == 1)) {
            WriteAmbiguityTable(w, vector);
            WriteAmbiguityTable2(w, vector);
        }
    }
    return true;
}

bool CBaselineReport::WriteStageStatistics(CHtmlReportWriter& w, const CVector& vector, int stage) {
    const tag_BaselineReport& r = vector.GetReport();
    // The sub-tables are public and can be called with any stage number, so each one repeats this
    // test before it indexes the summary columns.
    if (!ValidStage(r, stage)) return false;
    w.BeginPlainTable(2);
    TitleRow(w, {"--", "应用", "舍弃", "RMS", "Trop"});
    DataRow(w, {"值", Int(r.summaryAccepted[stage]), Int(r.summaryRejected[stage]), Fixed3(r.summarySigma0M[stage]),
                Fixed3(r.summaryTropoM[stage])});
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteStageVector(CHtmlReportWriter& w, const CVector& vector, int stage) {
    const tag_BaselineReport& r = vector.GetReport();
    if (!ValidStage(r, stage)) return false;
    w.BeginPlainTable(2);
    TitleRow(w, {"--", "dx", "dy", "dz", "ds"});
    // The length is printed as the record stores it and is not recomputed from the three
    // components, so the last digit may differ from a hand calculation.
    DataRow(w, {"基线", Fixed4(r.summaryDx[stage]), Fixed4(r.summaryDy[stage]), Fixed4(r.summaryDz[stage]),
                Fixed4(r.summaryLength[stage])});
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteStageEndPoints(CHtmlReportWriter& w, const CVector& vector, int stage) {
    const tag_BaselineReport& r = vector.GetReport();
    if (!ValidStage(r, stage)) return false;
    w.BeginPlainTable(2);
    TitleRow(w, {"--", "WGS84纬度", "WGS84经度", "大地高"});
    DataRow(w, {"起点", LatitudeText(r.summaryBaseLat[stage]), LongitudeText(r.summaryBaseLon[stage]),
                Fixed4(r.summaryBaseHeight[stage])});
    DataRow(w, {"终点", LatitudeText(r.summaryRoverLat[stage]), LongitudeText(r.summaryRoverLon[stage]),
                Fixed4(r.summaryRoverHeight[stage])});
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteStageCartesian(CHtmlReportWriter& w, const CVector& vector, int stage) {
    const tag_BaselineReport& r = vector.GetReport();
    if (!ValidStage(r, stage)) return false;
    // The record keeps the end points only as latitude, longitude and height, so the Cartesian
    // values are computed here from the same columns that WriteStageEndPoints prints.
    auto row = [&w](const char* label, double lat, double lon, double height) {
        XYZ p;
        p.FromBLH(BLH(lat, lon, height));
        DataRow(w, {label, platform::Format("%.5lf", p.X), platform::Format("%.5lf", p.Y),
                    platform::Format("%.5lf", p.Z)});
    };
    w.BeginPlainTable(2);
    TitleRow(w, {"--", "X", "Y", "Z"});
    row("起点", r.summaryBaseLat[stage], r.summaryBaseLon[stage], r.summaryBaseHeight[stage]);
    row("终点", r.summaryRoverLat[stage], r.summaryRoverLon[stage], r.summaryRoverHeight[stage]);
    w.EndTable(1);
    return true;
}

bool CBaselineReport::WriteStageCofactors(CHtmlReportWriter& w, const CVector& vector, int stage) {
    const tag_BaselineReport& r = vector.GetReport();
    if (!ValidStage(r, stage)) return false;
    w.BeginPlainTable(2);
    TitleRow(w, {"Q(X,Y,Z)", "X", "Y", "Z"});
    // The cofactor matrix is symmetric, so only its six upper values are stored and printed. The
    // cells below the diagonal show "--" instead of repeating them.
    DataRow(w, {"X", Fixed4(r.summaryQXX[stage]), Fixed4(r.summaryQXY[stage]), Fixed4(r.summaryQXZ[stage])});
    DataRow(w, {"Y", "--", Fixed4(r.summaryQYY[stage]), Fixed4(r.summaryQYZ[stage])});
    DataRow(w, {"Z", "--", "--", Fixed4(r.summaryQZZ[stage])});
    w.EndTable(0);
    return true;
}

bool CBaselineReport::WriteAmbiguityTable(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    // The clamp must use the capacity that belongs to the amb5 columns, 300. The second block has
    // longer columns with 600, and exchanging the two constants would let this table read past its
    // arrays.
    return WriteAmbiguityColumns(w, {Rows(r.ambRows5, kAmbiguityCapacity), r.amb5Sat, r.amb5Flag, r.amb5BestInt,
                                     r.amb5Best, r.amb5Second, r.amb5Float, r.amb5Sigma});
}

bool CBaselineReport::WriteAmbiguityTable2(CHtmlReportWriter& w, const CVector& vector) {
    const tag_BaselineReport& r = vector.GetReport();
    return WriteAmbiguityColumns(w, {Rows(r.ambRows, kAmbiguity2Capacity), r.ambSat, r.ambFlag, r.ambBestInt,
                                     r.ambBest, r.ambSecond, r.ambFloat, r.ambSigma});
}
