// Per-object settings of one CObsmill and what its conversion computes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Obsmill.h"

namespace obsmill {

enum RinexVersionCode : int32_t { kRinex210 = 0, kRinex211 = 1, kRinex301 = 2, kRinex302 = 3 };

struct ConvertSettings {
    ObsmillProgress progress = nullptr;
    std::string inputPath;
    std::string outputFolder;        // prefix of every output name, ends with '/'
    bool outputFolderSet = false;
    bool l2cForDecoders = false;     // copy of outputL2c taken when a conversion starts
    int32_t versionCode = kRinex302;
    bool outputL2c = false;
    bool busy = false;
    double detectedIntervalS = 1.0;
    double computedXyzM[3] = {0.0, 0.0, 0.0};
    int64_t fileSizePlusOne = 1;     // 64-bit: files past 2 GiB must not turn negative
    int64_t bytesConsumed = 0;
    bool gpsWeekOverride = false;
    int32_t gpsWeek = 1;
    int32_t gpsDayOfWeek = 0;        // of the day given with gpsWeek; -1 where only the week was given
    std::string writeError;          // why the last conversion wrote nothing, naming the file
    std::vector<std::string> writtenFiles;   // what the last conversion put in place
    int32_t outOfOrderEpochs = 0;    // epochs the last conversion dropped for their time
    int32_t msm4Epochs = 0;          // RTCM 3: the MSM4 epochs the last conversion's input holds
    int32_t msmEpochs = 0;           // RTCM 3: its epochs of MSM messages of any kind
    bool weekFromWholeWeek = false;  // RTCM 3: a Galileo or BDS ephemeris gave the stream's whole week
    int32_t undatedEpochs = 0;       // raw: the time line's range epochs in GPS week 0, which nothing dates
    int32_t rtcmFrames = 0;          // RTCM 3: the frames of the input whose CRC holds
    int32_t firstEpochGpsDay = -1;   // RTCM 3: GPS day of the time line's first epoch as written; -1 undated
    int32_t streamOwnWeek = 0;       // RTCM 3: its GPS week as the stream's ephemerides give it; 0 none
    // RTCM 3: where no ephemeris current for the data dated them, how many
    // days before the data the nearest one that did lies; -1 otherwise.
    double ownDaysFromData = -1.0;

    double Fraction() const {
        return fileSizePlusOne > 0 ? double(bytesConsumed) / double(fileSizePlusOne) : 0.0;
    }
};

}  // namespace obsmill
