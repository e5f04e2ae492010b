#include "processing/TrajectoryOutputSettings.h"

#include "platform/Archive.h"

void TrajectoryOutputSettings::ResetForNewProject() {
    outputMode = kOutputEpochs;
    outputFormat = kFormatCsv;
    heightType = 0;
}

void TrajectoryOutputSettings::Serialize(platform::Archive& ar, int fileVersion) {
    if (ar.IsStoring()) {
        ar << outputMode << outputFormat << columnMask << heightType;
        return;
    }
    if (fileVersion < 1002) return;
    ar >> outputMode >> outputFormat >> columnMask;
    if (fileVersion >= 1003) ar >> heightType;
}
