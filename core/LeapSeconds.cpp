#include "core/LeapSeconds.h"

int GpsMinusUtcAt(int gpsWeek, double secondsOfWeek) {
    // The GPS time at which each offset took effect: the UTC midnight of
    // the leap plus the new offset.
    struct Step {
        int week;
        double sow;
        int gpsMinusUtc;
    };
    static constexpr Step kSteps[] = {
        {1930, 18.0, 18},    {1851, 259217.0, 17}, {1695, 16.0, 16},    {1512, 345615.0, 15},
        {1356, 14.0, 14},    {990, 432013.0, 13},  {912, 172812.0, 12}, {834, 86411.0, 11},
        {755, 432010.0, 10}, {703, 345609.0, 9},   {651, 259208.0, 8},  {573, 172807.0, 7},
        {521, 86406.0, 6},   {416, 432005.0, 5},   {286, 86404.0, 4},   {181, 432003.0, 3},
        {129, 345602.0, 2},  {77, 259201.0, 1}};
    for (const Step& s : kSteps)
        if (gpsWeek > s.week || (gpsWeek == s.week && secondsOfWeek >= s.sow)) return s.gpsMinusUtc;
    return 0;
}
