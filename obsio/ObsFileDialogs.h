// The file-cut dialog and the navigation-file dialog without their windows:
// their values, checks and message texts, and what OK writes into the
// observation file.
#pragma once

#include <string>
#include <vector>

class CObsFile;

// "文件切割": a RINEX or raw receiver file cut into 1-100 pieces.
class CFileCutState {
public:
    static constexpr int kMinPieces = 1;
    static constexpr int kMaxPieces = 100;

    std::string inputPath;
    int pieces = 3;
    int fileType = 0;  // 1 raw receiver file, 2 RINEX
    std::string status = "请选择观测文件.";

    // The number typed: empty when accepted, else the range message.
    static std::string CheckPieces(const std::string& text, int& pieces);
    // After the file dialog (an empty path when it was cancelled).
    void FileChosen(const std::string& path);

    enum class StartCheck { Nothing, NoFile, Start };
    // "开始切割": nothing for fewer than 2 pieces, the message for no file.
    StartCheck CheckStart() const;
    // The cut worker ended with this status text.
    void Finished(const std::string& message) { status = message; }
};

// "星历文件": the navigation files of one observation file.
class CEphemerisEditor {
public:
    // The file's navigation file names and its global flag.
    explicit CEphemerisEditor(CObsFile* file);

    const std::vector<std::string>& Rows() const { return m_rows; }
    bool IsChanged() const { return m_changed; }
    bool global = false;

    // The folder the file dialog starts in: that of the first navigation file.
    std::string StartFolder() const;
    // "&增加": a non-empty path becomes the last row.
    void Add(const std::string& path);
    // "&删除": the last of the selected rows (none: nothing) goes.
    void DeleteLastSelected(const std::vector<int>& selectedRows);
    // "全局星历" clicked.
    void SetGlobal(bool on);
    // "&确定": false, with the message, when the list was emptied; else the
    // file's navigation files become the rows.
    bool Accept();

private:
    CObsFile* m_file;
    std::vector<std::string> m_rows;
    bool m_changed = false;
};

inline constexpr const char* kCutSelectFileText = "请选择观测文件.";
inline constexpr const char* kCutFileReadyText = "文件导入完成！";
inline constexpr const char* kCutStartedText = "开始";
inline constexpr const char* kCutPiecesRangeText = "请输入 1 和 100 之间的整数。";
inline constexpr const char* kMissingEphemerisText = ". 缺少星历文件，请选择导入.....";
inline constexpr const char* kEphemerisFilter =
    "Raw星历文件(*.vrx)|*.vrx|单差星历文件(*.bin)|*.bin|RINEX GPS星历(*.??N)|*.??N|RINEX GLONASS星历(*.??G)|*.??G|"
    "RINEX BDS星历(*.??C)|*.??C|RINEX GALILEO星历(*.??L)|*.??L|RINEX 混合星历(*.??P)|*.??P|"
    "RINEX 星历文件(*.rnx)|*.rnx|RTCM 星历(*.RTCM;*.RTCM3)|*.RTCM;*.RTCM3|精密星历(*.SP3)|*.SP3";
