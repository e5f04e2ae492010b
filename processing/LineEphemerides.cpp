/*
 * Visits a line's start and end, skipping those that are not observation files.
 */
#include "processing/LineEphemerides.h"

#include "model/MyLine.h"
#include "obsio/ObsFile.h"

void LoadLineEphemerides(const CMyLine& line) {
    for (LineEndFile* end : {line.GetStartFile(), line.GetEndFile()})
        if (auto* file = dynamic_cast<CObsFile*>(end)) file->LoadEphemerides(false, nullptr);
}
