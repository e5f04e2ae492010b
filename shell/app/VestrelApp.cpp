#include "shell/app/VestrelApp.h"

#include "controls/ArvelRegKey.h"
#include "controls/MyMessageBox.h"
#include "model/MyObject.h"
#include "model/ui/StationSheetDlg.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"

#include <wx/menu.h>
#include <wx/stdpaths.h>

#include <filesystem>

namespace {

constexpr int kRecentFileCount = 4;

std::string ReadProgramValue(const char* name) {
    CArvelRegKey key;
    std::string text;
    key.Open(platform::UserSettings(), kProgramKey);
    key.Read(name, text);
    return text;
}

void WriteProgramValue(const char* name, const std::string& text) {
    CArvelRegKey key;
    if (key.Open(platform::UserSettings(), kProgramKey) == kRegSuccess) key.Write(name, text);
}

bool HasProjectExtension(const std::string& path) {
    return platform::EqualsNoCase(std::filesystem::path(path).extension().string(), ".vtj");
}

}  // namespace

std::string GetAppDirectory(const std::string& modulePath) {
    const size_t slash = modulePath.find_last_of('/');
    if (slash == std::string::npos) return "/";
    return modulePath.substr(0, slash + 1);
}

std::string GetAppDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return GetAppDirectory(error ? std::string() : exe.string());
}

CVestrelApp::CVestrelApp() : m_recentFiles(kRecentFileCount, cmd::WxId(cmd::kRecentFirst)) {}

CVestrelApp* CVestrelApp::Get() { return dynamic_cast<CVestrelApp*>(wxTheApp); }

bool CVestrelApp::OnInit() {
    // The layout saved at the last exit is dropped: every start is in the
    // built-in layout.
    platform::UserSettings().DeleteKey(kWorkspaceKey);

    m_strAppFolder = GetAppDirectory();
    m_strProjectFolder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop).utf8_string();
    if (!m_strProjectFolder.empty() && m_strProjectFolder.back() != '/') m_strProjectFolder += '/';
    SetPathOfDatumIni(m_strAppFolder);

    InstallMessageBoxDialog();
    modelui::InstallPropertySheets();

    m_mainFrame = new CMainFrame;
    if (m_mainFrame->RecentFilesMenu()) m_recentFiles.UseMenu(m_mainFrame->RecentFilesMenu());
    SetTopWindow(m_mainFrame);
    m_mainFrame->Maximize();
    m_mainFrame->Show();
    return true;
}

bool CVestrelApp::SetCurrentObject(CMyObject* object) {
    if (object == m_pCurrentObject) return false;
    m_pCurrentObject = object;
    return true;
}

void CVestrelApp::DeleteMapObject(CMyObject* object) {
    if (!object) return;
    if (object == m_pCurrentObject) m_pCurrentObject = nullptr;
    delete object;
}

void CVestrelApp::AddToRecentFileList(const std::string& path) {
    if (HasProjectExtension(path)) m_recentFiles.AddFileToHistory(wxString::FromUTF8(path));
}

std::string CVestrelApp::GetPathOfProject() const { return ReadProgramValue("PathOfProject"); }
void CVestrelApp::SetPathOfProject(const std::string& folder) {
    WriteProgramValue("PathOfProject", folder);
}
void CVestrelApp::SetNameOfDatum(const std::string& name) { WriteProgramValue("NameOfDatum", name); }
void CVestrelApp::SetPathOfDatumIni(const std::string& folder) {
    WriteProgramValue("PathOfDatumIni", folder);
}
