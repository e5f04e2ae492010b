#include "core/DisplayForms.h"

#include <atomic>

namespace {
std::atomic<int> g_timeForm{0};
std::atomic<int> g_angleForm{0};
}  // namespace

void SetDisplayForms(int timeForm, int angleForm) {
    g_timeForm = timeForm;
    g_angleForm = angleForm;
}

void GetDisplayForms(int& timeForm, int& angleForm) {
    timeForm = g_timeForm;
    angleForm = g_angleForm;
}

void ResetDisplayForms() { SetDisplayForms(0, 0); }
