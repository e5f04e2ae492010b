/*
 * Keeps the trajectory report choices apart from any window and converts them from and to the
 * stored settings. Load unpacks the column mask into one switch per bit, and Settings packs the
 * switches again through Mask. UpdateControls works out which controls stay open, but it is more
 * than a query: it may change outputFormat, so it has to run after a mode change and before
 * Settings.
 */
#include "ui/reports/RouteReportSetupForm.h"

const std::vector<std::string>& RouteReportSetupForm::ModeTexts() {
    static const std::vector<std::string> texts = {"常规 动态", "PPK (走 & 停)", "飞控数据 (Event)"};
    return texts;
}

const std::vector<std::string>& RouteReportSetupForm::CoordinateTexts() {
    static const std::vector<std::string> texts = {"Latitude/Longitude", "Projection", "Relative 2D Coordinate",
                                                   "Relative Distance", "XYZ"};
    return texts;
}

const std::vector<std::string>& RouteReportSetupForm::ColumnCaptions() {
    static const std::vector<std::string> texts = {
        "Index",    "Date",    "Time",     "Marker",   "Solution", "Lat.",    "Lon.",      "Alt.",      "Ant.H",
        "RMS",      "Speed X", "Speed Y",  "Speed Z",  "Speed E",  "Speed N", "Speed U",   "Speed EN",  "Sat num.",
        "GPS",      "BDS",     "Glonass",  "Leaps",    "Galileo",  "PDOP",    "Time Span", "参考站位置", "质量"};
    return texts;
}

void RouteReportSetupForm::Load(const TrajectoryOutputSettings& settings, int kind) {
    outputMode = settings.outputMode;
    outputFormat = settings.outputFormat;
    heightType = settings.heightType;
    coordinateKind = kind;
    // Only bits 0-26 have a switch; higher bits are dropped here and come back from Mask as 0.
    for (size_t bit = 0; bit < columns.size(); ++bit) columns[bit] = (settings.columnMask >> bit) & 1u;
}

RouteReportControls RouteReportSetupForm::UpdateControls() {
    RouteReportControls c;
    c.columns = outputFormat == kFormatCsv || outputFormat == kFormatHtml;
    c.referenceBox = outputFormat == kFormatHtml;
    if (outputMode == kOutputEpochs) return c;
    // Stop-and-go points and events use the columns as they were last set.
    c.heights = true;
    // Events leave no format to choose: with HTML selected, all five radios close and the format
    // becomes CSV.
    if (outputMode == kOutputEvents) {
        c.formats.fill(false);
        outputFormat = kFormatCsv;
    }
    c.columns = false;
    c.referenceBox = false;
    c.formats[kFormatGga] = false;
    // A closed radio must not stay selected, so GGA moves to CSV, while HTML, DXF and KML survive
    // in stop-and-go mode.
    if (outputFormat == kFormatGga) outputFormat = kFormatCsv;
    return c;
}

uint32_t RouteReportSetupForm::Mask() const {
    uint32_t mask = 0;
    for (size_t bit = 0; bit < columns.size(); ++bit)
        if (columns[bit]) mask |= 1u << bit;
    return mask;
}

TrajectoryOutputSettings RouteReportSetupForm::Settings() const {
    TrajectoryOutputSettings s;
    s.outputMode = outputMode;
    s.outputFormat = outputFormat;
    s.heightType = heightType;
    s.columnMask = Mask();
    return s;
}
