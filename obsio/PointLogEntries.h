// What the readers enter into the collected-point log of the file being
// read. The log pointer may be null (a caller that wants no points).
#pragma once

#include <string>

class CollectPointLog;

int PointLogCount(const CollectPointLog* log);
bool PointLogHasPoint(const CollectPointLog* log, const std::string& label, int startWeek, double startSecond,
                      int endWeek, double endSecond);
bool PointLogHasPointEndingAt(const CollectPointLog* log, double second);
void PointLogAddPoint(CollectPointLog* log, const std::string& label, int startWeek, double startSecond,
                      int endWeek, double endSecond, double offset);
void PointLogAddAntSetup(CollectPointLog* log, int week, double second, float heightM);
