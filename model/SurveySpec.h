// Accuracy criteria of the control-survey grades a project can be set up
// for, and the colours of successive plot series.
#pragma once

#include <cstdint>

// Criteria by grade code (the codes of GetSurveySpecName). Codes 0-5: fixed
// error (mm), proportional error (ppm), mean distance of neighbouring points
// (km); 6-9: horizontal and vertical standard error of neighbouring baselines
// (mm), mean distance (km); 10-27: fixed error, proportional error, mean
// distance, weakest side 1/N; 28-33: fixed error, proportional error, baseline
// azimuth standard error (″), weakest side 1/N; 34-38: as 28-33 with the
// constrained-side 1/N before the weakest side 1/N.
class SurveySpecTable {
public:
    static constexpr int kGrades = 39;
    static constexpr int kValueCount = 151;

    SurveySpecTable();

    // Writes the grade's values into the first outputs; outputs beyond the
    // grade's count, and all of them for an unknown code, are not written.
    void GetSpecValues(int code, double& v1, double& v2, double& v3, double& v4, double& v5) const;

private:
    static int ValueCount(int code);  // 3, 4 or 5; 0 outside 0-38
    static int FirstValue(int code);
    double m_values[kValueCount];
};

// The next plot-series colour as a COLORREF (0x00BBGGRR). reset non-zero
// starts over with blue, green, cyan, red, magenta, yellow, white, black;
// then the levels 0, 128, 255 per channel; then all of 0, 64, 128, 192, 255.
// Process-wide state, used on the user-interface thread.
uint32_t SetLevelStep(int reset);
