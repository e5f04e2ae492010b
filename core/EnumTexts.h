// Texts of the codes a project stores as ints, and the normalisers that turn
// an unknown stored code into 0 on load.
#pragma once

#include <string>

int NormalizeAntennaHeightRef(int code);   // 1, 2 kept
int NormalizeObsFileType(int code);        // 1, 2, 4, 5, 14 kept
int NormalizeCode1to9(int code);           // receiver maker 1-9 kept

std::string GetAntennaHeightRefName(int code);
std::string GetObsFileTypeName(int code);
std::string GetObsFileFilter(int code);    // file-dialog filter, '|' separated
std::string GetProjectionName(int code);
std::string GetSurveySpecName(int code);
std::string GetReceiverMakerName(int code);
std::string GetTimeSystemName(int code);
std::string GetTimeFormatName(int code);
std::string GetTroposphereModelName(int code);
std::string GetIonosphereModelName(int code);
std::string GetSignalBandName(int code);
std::string GetProcessingStageName(int code);

// Axis captions of a coordinate kind 0-4; any other kind leaves them.
void GetCoordinateLabels(int kind, std::string& first, std::string& second, std::string& third);
