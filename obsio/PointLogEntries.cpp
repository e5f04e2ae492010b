// Interim: the collected-point log is not part of this build yet, so the
// readers' point entries are dropped here. Replaced by the forwarding to
// CollectPointLog once the model provides it.
#include "obsio/PointLogEntries.h"

int PointLogCount(const CollectPointLog*) { return 0; }

bool PointLogHasPoint(const CollectPointLog*, const std::string&, int, double, int, double) { return false; }

bool PointLogHasPointEndingAt(const CollectPointLog*, double) { return false; }

void PointLogAddPoint(CollectPointLog*, const std::string&, int, double, int, double, double) {}

void PointLogAddAntSetup(CollectPointLog*, int, double, float) {}
