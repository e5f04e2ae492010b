// The real observation files that the driver tests solve between.
#pragma once

#include <filesystem>
#include <string>

#include "obsio/FileGNSS.h"
#include "platform/testing/TestData.h"
#include "obsio/ObsFile.h"

namespace ptest {

// The GEONET static pair of the test data (3040 the base, 0759 the rover).
inline std::filesystem::path GeonetDir() { return vtest::TestDataFile("static/geonet_0759_3040_2005"); }

// Opens and scans one file of the pair (or of a changed copy of it in
// folder); false when it cannot be read.
inline bool OpenGeonetFile(CObsFile& file, const std::string& name,
                           const std::filesystem::path& folder = GeonetDir()) {
    const int status = file.OpenFile((folder / name).string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    file.ScanEpochs();
    return true;
}

}  // namespace ptest
