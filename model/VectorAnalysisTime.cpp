// Kept apart: the time header and the satellite model both name the
// seconds of a week.
#include "core/DisplayForms.h"
#include "core/GnssTime.h"
#include "model/VectorAnalysis.h"

std::string AnalysisTimeText(double secondOfWeek) {
    GpsDateTime t;
    t.SetGpsTime(0, secondOfWeek);
    int timeForm = 0, angleForm = 0;
    GetDisplayForms(timeForm, angleForm);
    return t.Format(timeForm);
}
