// The command line of obsforge, as the conversion dialog builds it: options
// in a fixed order, some values quoted, some not (texts may hold blanks).
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

struct ObsforgeOptions {
    std::string fileName;
    int versionIndex = 5;          // the dialog's list: 0 "2.10" .. 8 "3.05"
    std::string program;
    std::string runBy;
    std::string receiverType;      // first --rec1
    std::string receiverNumber;    // second --rec1 (the file's receiver id)
    double approxXyz[3] = {0.0, 0.0, 0.0};
    std::string marker;
    std::string antenna;
    double antennaHeight = 0.0;
    bool all = true;
    bool gps = true, glonass = true, galileo = true, bds = true, qzss = true;
    int intervalS = 0;
    bool separateNav = false;
    std::string date;
    int fileType = 0;              // 2 raw receiver file, 1 RTCM 3, 0 not given
    bool help = false;
};

// Splits the arguments into tokens (quotes group blanks, a whole command
// line passed as one argument is split too) and reads the options. On a
// fault returns false with a message in error.
bool ParseObsforgeArgs(const std::vector<std::string>& args, ObsforgeOptions& options, std::string& error);

// Library version code (0 2.10, 1 2.11, 2 3.01, 3 3.02) of a dialog index; -1 outside 0-8.
int VersionCodeOfIndex(int index);
const char* VersionTextOfCode(int code);

// Days since 1980-01-06 of a "yyyy/mm/dd" date of GPS time; false for any
// other text and a day before it.
bool GpsDayOfDate(const std::string& date, long long& day);
// The "yyyy/mm/dd" date of a GPS day.
std::string DateOfGpsDay(long long day);
// Why a well-formed --DATE dates no data, `now` being the system clock's
// time: a day after today, or one of GPS week 0. Empty for a day that can.
std::string WhyDateDatesNoData(const std::string& date, std::time_t now);

std::string ObsforgeHelp();
