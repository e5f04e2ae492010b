// The application object of Vestrel: start-up and shut-down, the
// program-wide settings under "Software\Keldgnss VX" and the shell's shared
// pointers (the active project document and the current object).
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>

class CMainFrame;
class CMyObject;
class CVestrelDoc;

class CVestrelApp : public wxApp {
public:
    CVestrelApp();
    ~CVestrelApp() override;

    // Installs what the document needs (projection dispatch, library files)
    // before the first window, opens the project named on the command line
    // and starts the test hook when it is asked for.
    bool OnInit() override;
    int OnRun() override;

    // The application object when the running program is Vestrel.
    static CVestrelApp* Get();

    CMainFrame* MainFrame() const { return m_mainFrame; }

    // The program folder with its trailing separator.
    const std::string& GetAppFolder() const { return m_strAppFolder; }
    // The folder offered for new projects: the desktop at start.
    const std::string& GetProjectFolder() const { return m_strProjectFolder; }

    CVestrelDoc* GetActiveProjectDoc() const;
    bool SetActiveProjectDoc(CVestrelDoc* doc);
    CMyObject* GetCurrentObject() const;
    // False when it already was the current object.
    bool SetCurrentObject(CMyObject* object);
    // Forgets the object when it is current, then deletes it (null ignored).
    void DeleteMapObject(CMyObject* object);

    // Only project files (".vtj" in any case) enter the list.
    void AddToRecentFileList(const std::string& path);

    // Values of "Software\Keldgnss VX"; empty text when not set.
    std::string GetPathOfProject() const;
    void SetPathOfProject(const std::string& folder);
    void SetNameOfDatum(const std::string& name);
    void SetPathOfDatumIni(const std::string& folder);

private:
    // The user interface speaks Chinese throughout, the toolkit's own
    // dialogs and buttons included.
    void SetChineseInterface();

    std::unique_ptr<class wxLocale> m_locale;
    CMainFrame* m_mainFrame = nullptr;
    std::string m_strAppFolder;
    std::string m_strProjectFolder;
};

// The program's own settings key and the saved window layout's key.
inline constexpr const char* kProgramKey = "Software\\Keldgnss VX";
inline constexpr const char* kWorkspaceKey = "Software\\Vestrel Solution\\Vestrel\\Workspace";

// The folder of a program path, with its trailing separator; "/" for a
// path without any separator.
std::string GetAppDirectory(const std::string& modulePath);
// The folder of the running program.
std::string GetAppDirectory();

// The interface language: Chinese, as the program's texts are.
bool IsEnglishUi();
