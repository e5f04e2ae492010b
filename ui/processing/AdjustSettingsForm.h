// The values of the network adjustment settings sheet without its windows:
// which adjustments run, the central meridian, clearing old results, the
// confidence level, the free adjustment's fixed point, covariance scale and
// test output, and the 2D and height-fitting models. Filled from the
// project; written back only when the sheet ends with OK.
#pragma once

#include <string>
#include <vector>

class CVestrelDoc;

struct AdjustSettingsForm {
    // "平差设置"
    int run3D = 1, run2D = 1, runHeightFit = 1;
    double centralMeridian = 0;  // radians
    int clearPrevious = 1;
    int confidenceLevel = 1;  // index of "1 Sigma(68.3%)", "2 Sigma(95.4%)", "3 Sigma(99.7%)"
    // "自由网平差"
    std::vector<std::string> fixedPointItems;  // "未固定", then every station's name
    int fixedPoint = 0;
    double covarianceScale = 1.0;
    int noTestOutput = 0;
    // "2D 平差" and "高程拟合"
    int model2D = 0;
    int heightModel = 2;

    static const std::vector<std::string>& ConfidenceTexts();

    void Load(const CVestrelDoc& doc);
    // The range message of a refused value; empty when the sheet may close.
    std::string Validate() const;
    // Writes every value into the project (its datum and the datum library
    // record of its name included) and clears the old results when asked.
    void Store(CVestrelDoc& doc) const;
};
