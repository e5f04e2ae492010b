// The matching dialogs over a kinematic baseline of the project: camera
// events "MRK影像文件匹配" (events, photos and trajectory joined, written as a
// CSV table and tagged photo copies by one worker), photos "图片匹配"
// (markers paired with photos in ascending number) and the flight-data
// merge "飞控数据处理".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "tools/MatchTrajectory.h"
#include "tools/MrkMatch.h"
#include "tools/PicMatch.h"

class wxButton;
class wxCheckBox;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

// Folder and file questions of the dialogs (empty: cancelled).
struct MatchChoosers {
    std::function<std::string(const std::string& start)> folder;
    std::function<std::string(const std::string& title, const std::string& wildcard, bool save)> file;
};

class CDlgMrkMatch : public wxDialog {
public:
    CDlgMrkMatch(wxWindow* parent, CBaseline& baseline, std::string projectFolder, MatchChoosers choose);
    ~CDlgMrkMatch() override;

private:
    void OnSelectFolder();
    void OnOutput();
    void FillList();
    void OnClose();
    intptr_t OnMessage(const platform::Message& m);

    CBaselineTrajectory m_track;
    CMrkMatch m_match;
    std::string m_projectFolder;
    MatchChoosers m_choose;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    wxTextCtrl* m_folder = nullptr;
    wxCheckBox* m_csv = nullptr;
    wxCheckBox* m_exif = nullptr;
    wxButton* m_select = nullptr;
    wxButton* m_output = nullptr;
    wxGauge* m_progress = nullptr;
    wxListCtrl* m_list = nullptr;
};

class CDlgPicMatch : public wxDialog {
public:
    CDlgPicMatch(wxWindow* parent, CBaseline& baseline, std::string projectFolder, MatchChoosers choose);

private:
    void FillList();
    void OnSelectFolder();
    void OnReport();

    CBaselineTrajectory m_track;
    CPicMatch m_match;
    std::string m_projectFolder;
    MatchChoosers m_choose;
    wxTextCtrl* m_folder = nullptr;
    wxStaticText* m_photoCount = nullptr;
    wxStaticText* m_markerCount = nullptr;
    wxListCtrl* m_list = nullptr;
};

class CFlyDataProcessDlg : public wxDialog {
public:
    CFlyDataProcessDlg(wxWindow* parent, MatchChoosers choose);

private:
    void OnProcess();

    MatchChoosers m_choose;
    std::string m_photo, m_pos, m_result;
    wxStaticText* m_photoText = nullptr;
    wxStaticText* m_posText = nullptr;
    wxStaticText* m_resultText = nullptr;
    wxGauge* m_progress = nullptr;
};
