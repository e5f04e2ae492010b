// The chapters of the frame reports that describe how the project was set
// up: its coordinate system and the baseline processing settings.
#include "platform/Text.h"
#include "reports/OutReport.h"
#include "reports/ReportText.h"

namespace {

// Cell kinds of these chapters; every cell spans one row and one column
// and is written in the normal colour.
void LabelCell(CHtmlFrameDoc* w, int row, int column, const std::string& text) {
    // The three helpers differ only in the last arguments of WriteCell. Rows and columns count
    // from 1, and the 1 after each is its span.
    w->WriteCell(row, 1, column, 1, text, 1, 1, 0);
}
void ValueCell(CHtmlFrameDoc* w, int row, int column, const std::string& text) {
    w->WriteCell(row, 1, column, 1, text, 0, 1, 1);
}
void LeftCell(CHtmlFrameDoc* w, int row, int column, const std::string& text) {
    w->WriteCell(row, 1, column, 1, text, 0, 1, 0);
}

// Datum names and angle texts come from the datum library file.
std::string FromFile(const CDatumText& text) { return EscapeHtml(text.c_str()); }

}  // namespace

// Returns plain, unescaped text, so a caller that writes it to a page must escape it, as
// WriteProjectionTable does.
void WriteProjectionReport(const TORVIN_DATUM& datum, std::vector<std::string>& list) {
    // Cleared before the type test, so a list used again never keeps the pairs of an earlier
    // datum.
    list.clear();
    if (datum.projectionType != 2) return;
    const char* hemisphere = datum.southernHemisphere != 0 ? "South" : "North";
    // The order is value, then label. Zone 50 with a southern flag of 0 gives "Zone=50(North)"
    // followed by "Zone"; the offsets print with six decimals, as in "E0=500000.000000".
    const std::string pairs[] = {
        "UTM", "Projection Type",
        platform::Format("Zone=%d(%s)", datum.utmZone, hemisphere), "Zone",
        std::string("B0=") + datum.originLatitudeText.c_str(), "Origin Lat.",
        std::string("L0=") + datum.centralMeridianText.c_str(), "Central Meridian",
        platform::Format("N0=%f", datum.falseNorthing), "Northern Addition",
        platform::Format("E0=%f", datum.falseEasting), "Eastern Addition",
    };
    list.assign(std::begin(pairs), std::end(pairs));
}

// The sub-section numbers are fixed here, so chapter 3 gets the headings 3.1, 3.2 and 3.3. A
// sub-section added in between means renumbering the two calls at the end.
void COutReport::WriteCoordinateSystemSection(CHtmlFrameDoc* writer, int section, TORVIN_DATUM datum) {
    writer->WriteHeading(1, platform::Format("%d %s", section, "坐标系统"));
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, 1, "坐标系统名称"));
    writer->BeginTable(0);
    ValueCell(writer, 1, 1, FromFile(datum.name));
    writer->EndTable();
    WriteEllipsoidTable(writer, section, 2, datum);
    WriteProjectionTable(writer, section, 3, datum);
}

void COutReport::WriteEllipsoidTable(CHtmlFrameDoc* writer, int section, int subSection,
                                     const TORVIN_DATUM& datum) {
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, subSection, "坐标系参数"));
    writer->BeginTable(1);
    LabelCell(writer, 1, 1, "半长轴");
    LabelCell(writer, 1, 2, "A");
    ValueCell(writer, 1, 3, platform::Format("%.4lf", datum.semiMajorAxis));
    LabelCell(writer, 2, 1, "扁率");
    LabelCell(writer, 2, 2, "F");
    // The datum holds the denominator of the flattening, so 298.257223563 prints as
    // "1/298.25722356".
    ValueCell(writer, 2, 3, platform::Format("1/%.8lf", datum.inverseFlattening));
    writer->EndTable();
}

// The table has two shapes: type 0 fills seven rows of name, symbol and value, while other types
// print the pairs of WriteProjectionReport in two columns. For a type with no pairs the heading
// and an empty table are still written, which keeps the sub-section numbering intact.
void COutReport::WriteProjectionTable(CHtmlFrameDoc* writer, int section, int subSection, TORVIN_DATUM datum) {
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, subSection, "投影参数"));
    writer->BeginTable(1);
    if (datum.projectionType == 0) {
        // Texts taken from the datum are escaped while the rows are built, because the loop below
        // writes the cells as they are. The formatted numbers hold no markup characters.
        const std::string rows[7][3] = {
            {"投影比", "M0", platform::Format("%.8lf", datum.scale)},
            {"投影高", "H", platform::Format("%.4lf", datum.projectionHeight)},
            {"投影面平均经度", "Bm", FromFile(datum.meanLatitudeText)},
            {"原点经度 ", "B0", FromFile(datum.originLatitudeText)},
            {"中央子午线", "L0", FromFile(datum.centralMeridianText)},
            {"北", "N0", platform::Format("%.4lf", datum.falseNorthing)},
            {"东", "E0", platform::Format("%.4lf", datum.falseEasting)},
        };
        for (int r = 0; r < 7; ++r) {
            LabelCell(writer, r + 1, 1, rows[r][0]);
            LabelCell(writer, r + 1, 2, rows[r][1]);
            ValueCell(writer, r + 1, 3, rows[r][2]);
        }
    } else {
        std::vector<std::string> list;
        WriteProjectionReport(datum, list);
        // Comparing k + 1 with the size keeps the loop out of an empty list, where size() - 1
        // would wrap round to a huge unsigned number. Elements 2 and 3 make row 2.
        for (size_t k = 0; k + 1 < list.size(); k += 2) {
            const int row = static_cast<int>(k / 2) + 1;
            // The latitude and longitude texts in the list come unescaped from the datum, so the
            // escaping happens here, once.
            LeftCell(writer, row, 1, EscapeHtml(list[k]));
            LeftCell(writer, row, 2, EscapeHtml(list[k + 1]));
        }
    }
    writer->EndTable();
}

// Takes values already read from the configuration, so this code does not depend on the settings
// class; the template WriteProcessingSettingsSection fills them.
void COutReport::WriteProcessingSettingsTable(CHtmlFrameDoc* writer, int section,
                                              const ProcessingSettingsValues& v) {
    const char* title = "解算参数";
    writer->WriteHeading(1, platform::Format("%d %s", section, title));
    // The entry carries the same section and sub-section numbers as the heading written next, so
    // the two must change together.
    AddSection({section, 1});
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, 1, title));

    // Only code 1 shows as used; 0 and any other value show as disabled.
    auto use = [](int code) { return std::string(code == 1 ? "使用" : "禁用"); };
    const auto d = [](int value) { return platform::Format("%d", value); };
    const auto f1 = [](double value) { return platform::Format("%.1f", value); };
    struct Pair { const char* label; std::string value; };
    // Each inner entry is a label with its value, four side by side in a row. The last row has
    // just two settings, and its null labels mark the unused places.
    const Pair rows[6][4] = {
        {{"采样间隔(秒)", d(v.sampleIntervalMs / 1000)}, {"GPS观测量", use(v.systemUse[0])},
         {"对流层改正模型", d(v.tropoModel)}, {"最小观测时长(min)", d(v.minDurationMin)}},
        {{"高度截止角(度)", d(v.elevationMaskDeg)}, {"BDS观测量", use(v.systemUse[1])},
         {"电离层改正模型", d(v.ionoModel)}, {"最大观测距离(km)", f1(v.maxDistanceKm)}},
        {{"参考卫星", d(v.refSatellite)}, {"GLONASS观测量", use(v.systemUse[2])},
         {"温度(C)", f1(v.temperatureC)}, {"启用失锁提示(LLI)", d(v.lliWarning)}},
        {{"粗差容忍系数", f1(v.grossErrorFactor)}, {"GALILEO观测量", use(v.systemUse[3])},
         {"气压(mb)", f1(v.pressureMb)}, {"使用伪距进行静态解算", d(v.usePseudorange)}},
        {{"最小历元数", d(v.minEpochs)}, {"北斗时差(秒)", f1(v.bdsTimeOffsetS)},
         {"相对湿度(%)", f1(v.humidityPercent)}, {"模糊度允许部分固定", d(v.partialFixing)}},
        {{"最大历元数", d(v.maxEpochs)}, {"警告比率(Ratio)", f1(v.warningRatio)}, {nullptr, ""}, {nullptr, ""}},
    };
    writer->BeginTable(1);
    for (int r = 0; r < 6; ++r) {
        for (int p = 0; p < 4; ++p) {
            // Skipped before the label is turned into a std::string, which must not be built from
            // a null pointer. Row 6 therefore ends after column 4.
            if (rows[r][p].label == nullptr) continue;
            // Pair p takes two neighbouring columns, counted from 1: p = 0 fills columns 1 and 2,
            // p = 3 fills 7 and 8.
            LabelCell(writer, r + 1, 2 * p + 1, rows[r][p].label);
            ValueCell(writer, r + 1, 2 * p + 2, rows[r][p].value);
        }
    }
    writer->EndTable();
}
