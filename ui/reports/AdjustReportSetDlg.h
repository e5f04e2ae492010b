// The network adjustment report settings dialog "网平差报告设置": one
// check box per report section, grouped as the report is.
#pragma once

#include <cstdint>

class wxWindow;

// Runs the dialog on the mask; true with the rebuilt mask on OK.
bool EditAdjustReportSections(wxWindow* parent, uint32_t& mask);
