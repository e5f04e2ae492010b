/*
 * Converts between the mask and the switches, where bit i is switch i: mask 5 sets switches 0 and
 * 2.
 */
#include "ui/reports/AdjustReportSetForm.h"

void AdjustReportSetForm::Load(uint32_t mask) {
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = (mask >> i) & 1u;
}

uint32_t AdjustReportSetForm::Mask() const {
    uint32_t mask = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) mask |= 1u << i;
    return mask;
}
