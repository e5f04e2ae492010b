#include "obsio/PointLogEntries.h"

#include "model/CollectPointLog.h"

int PointLogCount(const CollectPointLog* log) { return log ? log->GetPointCount() : 0; }

bool PointLogHasPoint(const CollectPointLog* log, const std::string& label, int startWeek, double startSecond,
                      int endWeek, double endSecond) {
    return log && log->HasPoint(label, startWeek, startSecond, endWeek, endSecond);
}

bool PointLogHasPointEndingAt(const CollectPointLog* log, double second) {
    return log && log->HasPointEndingAt(second);
}

void PointLogAddPoint(CollectPointLog* log, const std::string& label, int startWeek, double startSecond,
                      int endWeek, double endSecond, double offset) {
    if (log) log->AddCollectPoint(label, startWeek, startSecond, endWeek, endSecond, offset);
}

void PointLogAddAntSetup(CollectPointLog* log, int week, double second, float heightM) {
    if (log) log->AddAntSetup(week, second, heightM);
}
