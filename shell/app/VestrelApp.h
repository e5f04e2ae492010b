// The application object of Vestrel: start-up and shut-down, the
// program-wide settings under "Software\Keldgnss VX", the recent-file list
// and the current (selected) project object.
#pragma once

#include <wx/app.h>
#include <wx/filehistory.h>

#include <memory>
#include <string>

class CMainFrame;
class CMyObject;

class CVestrelApp : public wxApp {
public:
    CVestrelApp();

    bool OnInit() override;

    // The application object when the running program is Vestrel.
    static CVestrelApp* Get();

    CMainFrame* MainFrame() const { return m_mainFrame; }

    // The program folder with its trailing separator.
    const std::string& GetAppFolder() const { return m_strAppFolder; }
    // The folder offered for new projects: the desktop at start.
    const std::string& GetProjectFolder() const { return m_strProjectFolder; }

    CMyObject* GetCurrentObject() const { return m_pCurrentObject; }
    // False when it already was the current object.
    bool SetCurrentObject(CMyObject* object);
    // Forgets the object when it is current, then deletes it (null ignored).
    void DeleteMapObject(CMyObject* object);

    // Only project files (".vtj" in any case) enter the list.
    void AddToRecentFileList(const std::string& path);
    const wxFileHistory& RecentFiles() const { return m_recentFiles; }

    // Values of "Software\Keldgnss VX"; empty text when not set.
    std::string GetPathOfProject() const;
    void SetPathOfProject(const std::string& folder);
    void SetNameOfDatum(const std::string& name);
    void SetPathOfDatumIni(const std::string& folder);

private:
    CMainFrame* m_mainFrame = nullptr;
    CMyObject* m_pCurrentObject = nullptr;
    std::string m_strAppFolder;
    std::string m_strProjectFolder;
    wxFileHistory m_recentFiles;
};

// The program's own settings key and the saved window layout's key.
inline constexpr const char* kProgramKey = "Software\\Keldgnss VX";
inline constexpr const char* kWorkspaceKey = "Software\\Vestrel Solution\\Vestrel\\Workspace";

// The folder of a program path, with its trailing separator; "/" for a
// path without any separator.
std::string GetAppDirectory(const std::string& modulePath);
// The folder of the running program.
std::string GetAppDirectory();
