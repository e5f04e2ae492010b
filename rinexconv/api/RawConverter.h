// Conversion of one raw receiver file: a first pass for the epoch interval
// and the approximate position, a second pass that writes the RINEX
// observation, navigation and meteorological files.
#pragma once

#include <string>
#include <vector>

#include "api/ConvTime.h"
#include "api/ConvertSettings.h"
#include "api/RawFrame.h"
#include "nav/NavDispatch.h"
#include "obs/EpochControl.h"
#include "obs/EpochRecords.h"

namespace obsmill {

// Most frequent spacing (values within 0.1 ms count as one); the earliest
// wins a tie; 0 without spacings.
double DetectInterval(const std::vector<double>& spacingsS);

// Output folder, base name and station code derived from the input path.
struct OutputNaming {
    std::string folder;       // ends with '/' unless empty (current folder)
    std::string baseName;     // file name without its last extension
    std::string stationCode;  // 4 characters, '_'-padded on the left
    // folder + base name + ".yy" + letter
    std::string Name(int year, char letter) const;
};
OutputNaming MakeOutputNaming(const ConvertSettings& settings);

// First pass: detected interval, computed position, progress counters.
void ScanRawFile(ConvertSettings& settings);
// The whole conversion; false when busy or the input cannot be opened.
bool ConvertRawFile(ConvertSettings& settings, ObsmillProgress progress);

// Per-conversion state the dispatch hands on to the decoders and writers.
struct RawConversionState {
    tagEpochStore store;
    NavTimeContext context;
    ObsOutput obs;
    NavFileNames nav;
    std::string metPath;
    int versionCode = kRinex302;
    // First-record flags: the first record of a kind replaces any old file.
    bool obsFirst = true;
    bool gpsFirst = true, glonassFirst = true, bdsFirst = true, galileoFirst = true, metFirst = true;
};
// Hands one valid frame of the second pass to its decoder or writer with the
// given first-record flag; false when a navigation message was refused.
bool DispatchRawMessage(const RawFrame& frame, RawConversionState& state, bool first);

}  // namespace obsmill
