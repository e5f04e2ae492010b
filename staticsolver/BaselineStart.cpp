// The start of a baseline: settings taken into force, the report and the
// epoch table prepared, station positions checked and the processing mode
// chosen; and the progress message with its abort check.
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

#include "Geodesy.h"
#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kErrBadPosition = -1;
constexpr int kErrStationDistance = -7002;
constexpr int kErrNoMemory = -7003;
constexpr int kAbort = 30001;
constexpr double kMinBaseRadius = 5000000.0;
constexpr double kMinRadius = 6000000.0, kMaxRadius = 7000000.0;
constexpr int kMaxGlonassSlots = 24;

Xyz ToXyz(const double* p) { return Xyz{p[0], p[1], p[2]}; }

void Store(const Xyz& v, double* p)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

bool IsDualOrSingle(int kind) { return kind == 1 || kind == 2; }

bool IsAutomaticMode(int mode) { return mode == 0 || mode == 9 || mode == 10 || mode == 11; }

}  // namespace

int XVectorSolve::StartBaseline(const tag_SolveStation& base, const tag_SolveStation& rover)
{
    ClearSatelliteGroups();

    TeshWeather& weather = orbit;
    weather.temperatureC = settings.temperatureC > -50.0 && settings.temperatureC < 100.0 ? settings.temperatureC : 18.0;
    weather.pressureHpa = settings.pressureHpa > 500.0 && settings.pressureHpa < 2000.0 ? settings.pressureHpa : 1013.25;
    weather.humidityPct = settings.humidityPct > 0.0 && settings.humidityPct < 100.0 ? settings.humidityPct : 50.0;
    leapSeconds = settings.leapSeconds < 17 ? 18.0 : double(settings.leapSeconds);

    ResetIntakeCounters();
    if (!AllocateEpochTable(settings.maxEpochs)) return kErrNoMemory;
    report.startTicks = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
    orbit.ClearBroadcast();

    ionoOption = settings.ionoOption;
    tropoOption = settings.tropoOption;
    settings.kinematicStrategy = settings.processingMode;
    report.firstTime = settings.firstTime;
    report.lastTime = settings.lastTime;
    report.timeSpan = settings.lastTime - settings.firstTime;
    if (settings.lastTime < settings.firstTime) report.timeSpan += 604800;

    std::memcpy(basePosition, base.markerXyzM, sizeof basePosition);
    std::memcpy(roverPosition, rover.markerXyzM, sizeof roverPosition);
    std::memcpy(roverStartPosition, roverPosition, sizeof roverPosition);
    // The not-a-number test refuses a mark that would poison every computation.
    if (!(Norm(ToXyz(basePosition)) >= kMinBaseRadius)) return kErrBadPosition;
    if (!(Norm(ToXyz(roverPosition)) >= kMinBaseRadius)) std::memcpy(roverPosition, basePosition, sizeof roverPosition);
    baselineLength = Norm(Minus(ToXyz(roverPosition), ToXyz(basePosition)));

    if (IsAutomaticMode(settings.processingMode)) {
        int mode = 1;
        if (IsDualOrSingle(base.frequencyClass) && IsDualOrSingle(rover.frequencyClass))
            mode = IsFastStaticLength(baselineLength) ? 4 : baselineLength < 100000.0 ? 6 : 5;
        settings.processingMode = mode;
    }
    report.procMode = settings.processingMode;
    report.ionoSetting = settings.ionoOption;
    report.tropoSetting = settings.tropoOption;

    baseAntennaHeight = base.antennaHeightM;
    roverAntennaHeight = rover.antennaHeightM;
    const Blh baseMark = XyzToBlh(ToXyz(basePosition));
    const Blh roverMark = XyzToBlh(ToXyz(roverPosition));
    const char* baseTexts[3] = {base.markerName, base.receiverId, base.antennaType};
    const char* roverTexts[3] = {rover.markerName, rover.receiverId, rover.antennaType};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(report.baseText[i], baseTexts[i], sizeof report.baseText[i]);
        std::memcpy(report.roverText[i], roverTexts[i], sizeof report.roverText[i]);
    }
    report.baseAntennaHeightM = baseAntennaHeight;
    report.roverAntennaHeightM = roverAntennaHeight;
    const double baseBlh[3] = {baseMark.lat, baseMark.lon, baseMark.h};
    const double roverBlh[3] = {roverMark.lat, roverMark.lon, roverMark.h};
    std::memcpy(report.baseMarkBlh, baseBlh, sizeof baseBlh);
    std::memcpy(report.roverMarkBlh, roverBlh, sizeof roverBlh);

    // From here on the solution works with the antenna reference points.
    Store(BlhToXyz(Blh{baseMark.lat, baseMark.lon, baseMark.h + baseAntennaHeight}), basePosition);
    std::memcpy(settings.baseAntennaXyzM, basePosition, sizeof basePosition);
    Store(BlhToXyz(Blh{roverMark.lat, roverMark.lon, roverMark.h + roverAntennaHeight}), roverPosition);

    int result = 0;
    for (const double* p : {basePosition, roverPosition}) {
        const double r = Norm(ToXyz(p));
        if (!(r >= kMinRadius && r <= kMaxRadius)) {
            report.errorCode = kErrStationDistance;
            report.errorValue = 0;
            result = kErrStationDistance;
        }
    }
    ephemerisCount = 0;
    vectorCount = 0;
    std::memset(vectorSum, 0, sizeof vectorSum);
    return result;
}

void XVectorSolve::PostProgress(int statusWord, int messageId, tag_BaselineReport* progressReport)
{
    settings.statusWord = statusWord;
    Notify(kCallbackProgress, uintptr_t(uint32_t(messageId)), reinterpret_cast<uintptr_t>(progressReport));
    if (settings.cancelWord != 0) throw kAbort;
}

void XVectorSolve::ListGlonassSlots()
{
    if (groups[kSysGlonass].Size() == 0) return;
    std::set<int> seen;
    int n = 0;
    for (int g = 0; g < 4 && n < kMaxGlonassSlots; ++g)
        for (const auto& arc : groups[g].arcs) {
            const int s = arc->sat;
            if (s < 38 || s > 61 || !seen.insert(s).second) continue;
            report.gloSlots[n] = int8_t(s - 37);
            report.gloChannels[n] = int8_t(carriers.GloChannel(s) & 0xFF);
            if (++n == kMaxGlonassSlots) break;
        }
}

}  // namespace basalt
