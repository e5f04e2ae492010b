// GPS-UTC, the leap seconds in force at a GPS time.
#pragma once

// GPS-UTC in whole seconds at GPS week and second of week (weeks counted
// from 1980-01-06 without roll-over): 0 before 1981-07-01, 18 since
// 2017-01-01. Source: IERS Bulletin C, the leap seconds of 1981-2017.
int GpsMinusUtcAt(int gpsWeek, double secondsOfWeek);
