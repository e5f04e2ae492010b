// The model part of the solver object: configuration, carriers, the
// single-point state and the caller's settings.
#pragma once

#include <cstdint>

#include "Basaltdll.h"
#include "CarrierPlan.h"
#include "SatelliteNumbering.h"
#include "XConfig.h"

namespace basalt {

class CStaticModel : public XConfig {
public:
    CStaticModel() = default;

    CCarrierPlan carriers;                     // carrier table and GLONASS channels
    double sppLastTime = -9999.0;              // s of week of the last single point position
    double sppIonoDelay[kSatTableSize] = {};   // smoothed ionosphere delay per satellite, m
    int32_t ionoOption = 0;
    int32_t tropoOption = 0;                   // 2: a zenith troposphere unknown
    tagSOLVEINFO settings{};                   // the caller's record, copied whole
};

}  // namespace basalt
