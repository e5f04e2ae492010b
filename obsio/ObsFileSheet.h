// The observation file's property sheet "观测文件属性" without its windows:
// what the general page "通用" shows of the file, the checks of what the
// user typed, and what OK writes back (the station name and the WGS-84
// position; nothing else). The second page, the averaged single-point
// coordinates, works on the file itself and belongs to the user interface.
#pragma once

#include <functional>
#include <string>

class CObsFile;
class CVestrelDoc;

// The general page's values.
struct ObsSetPage {
    std::string fileName;         // 1268 "文件名：", with extension, no folder
    std::string observationDate;  // 1072 "观测日期："
    std::string fileType;         // 1145 "文件类型：", "静态" or "动态"
    std::string instrument;       // 1234 "仪器号：", the receiver number
    std::string dataVersion;      // 1233 "数据版本："
    std::string description;      // 1146 "文件说明：", the file format's name
    std::string stationName;      // 1025 "站点："
    std::string antennaHeight;    // 1017 "天线高：", left empty
    double latitude = 0.0;        // 1019, radians
    double longitude = 0.0;       // 1020, radians
    double height = 0.0;          // 1036, metres

    // The file's values as the page shows them.
    static ObsSetPage Of(const CObsFile& file);
    // Empty when the station values can be written back, else the message
    // the page shows (it then stays open).
    std::string Check() const;
    // The station name and the position into the file. The caller tells
    // the document of a new station name.
    void StoreInto(CObsFile& file) const;
};

inline constexpr const char* kObsSheetTitle = "观测文件属性";
inline constexpr const char* kEmptyStationName = "站点名不能为空";
inline constexpr const char* kBadPosition = "坐标无效，请重新输入";

// What the sheet is given: the document and the file for the averaged
// coordinates page, the general page, and the page shown first (0 the
// general page, 1 the averaged coordinates).
struct ObsFileSheetRequest {
    CVestrelDoc* doc = nullptr;
    CObsFile* file = nullptr;
    ObsSetPage general;
    int firstPage = 0;
};

// The sheet as the user interface installs it: true on OK, with the
// general page as the user left it. Without one the sheet answers
// "cancelled". Returns the handler installed before.
using ObsFileSheetHandler = std::function<bool(ObsFileSheetRequest&)>;
ObsFileSheetHandler SetObsFileSheetHandler(ObsFileSheetHandler handler);

// Runs the sheet for the file: 1 when it ended with OK (the page's values
// are then in the file), 0 otherwise.
int RunObsFileSheet(CVestrelDoc* doc, CObsFile& file, int firstPage);
