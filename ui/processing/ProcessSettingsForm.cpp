#include "ui/processing/ProcessSettingsForm.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>

#include "platform/Text.h"
#include "processing/BlProcessConfig.h"

namespace {

constexpr const char* kIntervals[] = {"0.02", "0.05", "0.1", "0.2", "0.5", "1", "5", "10", "15", "30", "60"};
constexpr const char* kBadTimeWindow = "时间过滤的开始时间必须早于结束时间，请重新设置";

// Halves away from zero, as the settings store milliseconds.
int RoundToInt(double x) { return static_cast<int>(x > 0 ? x + 0.5 : x - 0.5); }

bool InRange(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

const std::vector<std::string>& StrategyTexts() {
    static const std::vector<std::string> texts = {
        "自动组合", "单GPS-L1或单北斗-B1", "单GPS-L2或单北斗-B2", "单GPS-L5或单北斗-B3",
        "快速静态方法(短基线)", "Melbourne-Wuebena方法(长基线)", "Ionosphere-Free方法(中长基线)", "三频解算",
        "Ionosphere-Param方法(短时间)", "B1C+B2A", "B1I+B3I", "B1A+B3A"};
    return texts;
}

std::string IntRangeMessage(int low, int high) {
    return platform::Format("Please enter an integer between %d and %d.", low, high);
}

std::string RealRangeMessage(double low, double high) {
    return platform::Format("Please enter a number between %g and %g.", low, high);
}

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    std::string t = Trimmed(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    T parsed{};
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), parsed);
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return false;
    value = parsed;
    return true;
}

}  // namespace

bool ParseIntText(const std::string& text, int& value) { return ParseNumber(text, value); }

bool ParseRealText(const std::string& text, double& value) {
    return ParseNumber(text, value) && std::isfinite(value);
}

std::string FormatRealText(double value) { return platform::Format("%g", value); }

// The window's times are kept as local date-times, as the processing reads
// their time of day: what is typed here is what the processing cuts at,
// whatever the machine's time zone.
std::string FormatWindowTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return platform::Format("%04d/%02d/%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                            parts.tm_hour, parts.tm_min, parts.tm_sec);
}

bool ParseWindowTime(const std::string& text, int64_t& seconds) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d %c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
        mi < 0 || s < 0)
        return false;
    std::tm parts{};
    parts.tm_year = y - 1900;
    parts.tm_mon = mo - 1;
    parts.tm_mday = d;
    parts.tm_hour = h;
    parts.tm_min = mi;
    parts.tm_sec = s;
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    if (t == static_cast<std::time_t>(-1)) return false;
    std::tm check{};
    localtime_r(&t, &check);
    if (check.tm_mday != d) return false;  // 31 April and the like
    seconds = t;
    return true;
}

void ProcessSettingsForm::Load(const CBlProcessConfig& s) {
    // A stored interval the list does not offer joins the list, so that OK
    // keeps it instead of silently taking the first item.
    const double seconds = s.sampleIntervalMs / 1000.0;
    intervalItems.assign(std::begin(kIntervals), std::end(kIntervals));
    intervalIndex = -1;
    for (size_t i = 0; i < intervalItems.size(); ++i) {
        if (std::fabs(std::strtod(intervalItems[i].c_str(), nullptr) - seconds) < 1e-6) {
            intervalIndex = static_cast<int>(i);
            break;
        }
    }
    if (intervalIndex < 0) {
        size_t at = 0;
        while (at < intervalItems.size() && std::strtod(intervalItems[at].c_str(), nullptr) < seconds) ++at;
        intervalItems.insert(intervalItems.begin() + static_cast<std::ptrdiff_t>(at), platform::Format("%g", seconds));
        intervalIndex = static_cast<int>(at);
    }
    elevationMaskDeg = s.elevationMaskDeg;
    refSatellite = s.refSatellite;
    grossErrorFactor = s.grossErrorFactor;
    minEpochs = s.minEpochs;
    maxEpochs = s.maxEpochs;
    warningRatio = s.warningRatio;
    minDurationMin = s.minDurationMin;
    maxDistanceKm = s.maxDistanceKm;
    lliCheck = s.lliCheck;
    timeWindowOn = s.timeWindowOn;
    windowStart = s.windowStart;
    windowEnd = s.windowEnd;
    tropoModel = s.tropoModel;
    ionoModel = s.ionoModel;
    temperatureC = s.temperatureC;
    pressureMb = s.pressureMb;
    humidityPct = s.humidityPct;
    strategy = s.strategy;
    bdsTimeOffsetS = s.bdsTimeOffsetS;
    useGps = (s.systemMask & kSystemBitGps) != 0;
    useBds = (s.systemMask & kSystemBitBds) != 0;
    useGlonass = (s.systemMask & kSystemBitGlonass) != 0;
    useGalileo = (s.systemMask & kSystemBitGalileo) != 0;
    usePseudorange = s.usePseudorange;
    partialFixing = s.partialFixing;
    kinClockCheck = s.kinClockCheck;
    kinResultCheck = s.kinResultCheck;
    kinDiffFile = s.kinDiffFile;
}

std::string ProcessSettingsForm::Validate() const {
    // In page order, as the sheet checks its pages.
    struct Check {
        double value, low, high;
        bool integer;
    } const checks[] = {
        {double(elevationMaskDeg), 0, 90, true}, {grossErrorFactor, 1, 20, false},
        {double(minEpochs), 2, 100, true},       {double(maxEpochs), 100, 9999, true},
        {warningRatio, 0, 100, false},           {double(minDurationMin), 0, 10000, true},
        {maxDistanceKm, 0, 10000000, false},     {temperatureC, -100, 100, false},
        {pressureMb, 800, 1200, false},          {humidityPct, 0, 100, false},
    };
    for (const Check& c : checks) {
        if (InRange(c.value, c.low, c.high)) continue;
        return c.integer ? IntRangeMessage(int(c.low), int(c.high)) : RealRangeMessage(c.low, c.high);
    }
    if (timeWindowOn && windowStart >= windowEnd) return kBadTimeWindow;
    return {};
}

double ProcessSettingsForm::IntervalSeconds() const {
    if (intervalIndex < 0 || intervalIndex >= static_cast<int>(intervalItems.size())) return 0;
    return std::strtod(intervalItems[static_cast<size_t>(intervalIndex)].c_str(), nullptr);
}

void ProcessSettingsForm::Store(CBlProcessConfig& s) const {
    s.sampleIntervalMs = RoundToInt(IntervalSeconds() * 1000.0);
    s.elevationMaskDeg = elevationMaskDeg;
    s.refSatellite = refSatellite;
    s.grossErrorFactor = grossErrorFactor;
    s.minEpochs = minEpochs;
    s.maxEpochs = maxEpochs;
    s.warningRatio = warningRatio;
    s.ratioThreshold = warningRatio;
    s.minDurationMin = minDurationMin;
    s.maxDistanceKm = maxDistanceKm;
    s.lliCheck = lliCheck;
    s.timeWindowOn = timeWindowOn;
    s.windowStart = windowStart;
    s.windowEnd = windowEnd;
    s.tropoModel = tropoModel;
    s.ionoModel = ionoModel;
    s.temperatureC = temperatureC;
    s.pressureMb = pressureMb;
    s.humidityPct = humidityPct;
    s.strategy = strategy;
    s.bdsTimeOffsetS = bdsTimeOffsetS;
    s.systemMask = (useGps ? kSystemBitGps : 0u) | (useBds ? kSystemBitBds : 0u) |
                   (useGlonass ? kSystemBitGlonass : 0u) | (useGalileo ? kSystemBitGalileo : 0u);
    s.usePseudorange = usePseudorange;
    s.partialFixing = partialFixing;
    s.kinClockCheck = kinClockCheck;
    s.kinResultCheck = kinResultCheck;
    s.kinDiffFile = kinDiffFile;
}
