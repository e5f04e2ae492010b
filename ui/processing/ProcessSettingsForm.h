// The values of the five processing settings pages without their windows:
// filled from the project's settings, checked the way the pages check
// their edits, and written back only when the sheet ends with OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBlProcessConfig;

// The observable combinations in strategy code order.
const std::vector<std::string>& StrategyTexts();

struct ProcessSettingsForm {
    // "常用设置"
    std::vector<std::string> intervalItems;  // seconds, as the list shows them
    int intervalIndex = 0;
    int elevationMaskDeg = 0;
    int refSatellite = 0;  // 0 "Auto", else the satellite index
    double grossErrorFactor = 0;
    int minEpochs = 0;
    int maxEpochs = 0;
    double warningRatio = 0;
    // "导入规则"
    int minDurationMin = 0;
    double maxDistanceKm = 0;
    int lliCheck = 0;
    int timeWindowOn = 0;
    int64_t windowStart = 0;  // seconds since 1970
    int64_t windowEnd = 0;
    // "对流层、电离层"
    int tropoModel = 0;
    int ionoModel = 0;
    double temperatureC = 0;
    double pressureMb = 0;
    double humidityPct = 0;
    // "观测量"
    int strategy = 0;
    double bdsTimeOffsetS = 0;
    int useGps = 0, useBds = 0, useGlonass = 0, useGalileo = 0;
    // "高级"
    int usePseudorange = 0, partialFixing = 0, kinClockCheck = 0, kinResultCheck = 0, kinDiffFile = 0;

    void Load(const CBlProcessConfig& settings);
    // The message of the first value a page refuses; empty when all are taken.
    std::string Validate() const;
    // The interval of the chosen list item, in seconds.
    double IntervalSeconds() const;
    // Writes every value back (call after Validate answered empty).
    void Store(CBlProcessConfig& settings) const;
};

// The framework's range messages the settings pages show.
std::string IntRangeMessage(int low, int high);
std::string RealRangeMessage(double low, double high);
// The framework's messages for an edit that holds no number.
inline constexpr const char* kNotAnInteger = "Please enter an integer.";
inline constexpr const char* kNotANumber = "Please enter a number.";

// Numbers typed into the pages, read the same in every locale; false for
// anything but one number (blanks around it allowed).
bool ParseIntText(const std::string& text, int& value);
bool ParseRealText(const std::string& text, double& value);
std::string FormatRealText(double value);
// The time window's "yyyy/MM/dd HH:mm:ss" (UTC) and back.
std::string FormatWindowTime(int64_t secondsSince1970);
bool ParseWindowTime(const std::string& text, int64_t& secondsSince1970);
