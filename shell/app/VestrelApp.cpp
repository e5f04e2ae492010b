#include "shell/app/VestrelApp.h"

#include "controls/ArvelRegKey.h"
#include "controls/MyMessageBox.h"
#include "coords/ProjectionDispatch.h"
#include "model/MyObject.h"
#include "ui/model/StationSheetDlg.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "shell/app/AppServices.h"
#include "shell/app/ShellState.h"
#include "shell/app/TestHook.h"
#include "shell/frame/MainFrame.h"

#include <wx/filehistory.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/stdpaths.h>

#include <filesystem>

namespace {

constexpr const char* kSettingsRefusedText =
    "设置文件 %s 未读取（%s）。程序使用默认设置，本次的设置改动不会保存。";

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

bool IsEnglishUi() { return false; }

CVestrelApp::CVestrelApp() = default;

CVestrelApp* CVestrelApp::Get() { return dynamic_cast<CVestrelApp*>(wxTheApp); }

CVestrelApp::~CVestrelApp() = default;

void CVestrelApp::SetChineseInterface() {
    // A missing locale or catalog is no error for the user: the program
    // then runs with the toolkit's English texts (the README says what to
    // install), so the toolkit's own complaint is kept quiet.
    wxLogNull quiet;
    if (wxLocale::IsAvailable(wxLANGUAGE_CHINESE_SIMPLIFIED)) {
        // The locale (zh_CN.UTF-8) also gives the toolkit's file dialogs and
        // the system's error texts in Chinese; it loads wx's own catalog.
        m_locale = std::make_unique<wxLocale>(wxLANGUAGE_CHINESE_SIMPLIFIED);
        if (m_locale->IsOk()) return;
        m_locale.reset();
    }
    // Without the locale wx's own texts (message-box buttons, stock
    // dialogs) still come from its Chinese catalog.
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
    translations->AddStdCatalog();
    wxTranslations::Set(translations);
}

bool CVestrelApp::OnInit() {
    SetChineseInterface();
    // What the document needs is in place before any window: grid
    // coordinates go through the projection dispatch, deleted objects
    // never stay current.
    InstallProjectionDispatch();
    InstallCurrentObjectHook();

    // The layout saved at the last exit is dropped: every start is in the
    // built-in layout.
    platform::UserSettings().DeleteKey(kWorkspaceKey);

    m_strAppFolder = GetAppDirectory();
    m_strProjectFolder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop).utf8_string();
    if (!m_strProjectFolder.empty() && m_strProjectFolder.back() != '/') m_strProjectFolder += '/';
    SetPathOfDatumIni(m_strAppFolder);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
    const TestHookOptions hook = TakeTestHookOptions(args);
    modelui::InstallPropertySheets();

    InstallMessageBoxDialog();
    if (hook.Active()) InstallTestHook(hook);

    // The frame's constructor loads the template, datum and antenna libraries.
    m_mainFrame = new CMainFrame;
    SetTopWindow(m_mainFrame);
    m_mainFrame->Maximize();
    m_mainFrame->Show();

    // A settings file that could not be read as one (a FIFO, a link to a
    // device, far too large) was left alone at the first use above: told
    // once, the program runs on the defaults.
    if (const std::string why = platform::UserSettings().Refusal(); !why.empty())
        m_mainFrame->AddOutputMessage(platform::Format(kSettingsRefusedText,
                                                       platform::UserSettings().File().c_str(), why.c_str()),
                                      1);
    if (hook.Active()) StartTestHook(*m_mainFrame);
    // A project named on the command line opens at start; one that cannot
    // be read ends the program once the user has been told.
    if (!args.empty() && !m_mainFrame->OpenProject(args.front())) {
        m_mainFrame->Destroy();
        return false;
    }
    return true;
}

int CVestrelApp::OnRun() {
    const int status = wxApp::OnRun();
    return TestHookFailed() ? 3 : status;
}

CVestrelDoc* CVestrelApp::GetActiveProjectDoc() const { return ::GetActiveProjectDoc(); }
bool CVestrelApp::SetActiveProjectDoc(CVestrelDoc* doc) { return ::SetActiveProjectDoc(doc); }
CMyObject* CVestrelApp::GetCurrentObject() const { return ::GetCurrentObject(); }
bool CVestrelApp::SetCurrentObject(CMyObject* object) { return ::SetCurrentObject(object); }

void CVestrelApp::DeleteMapObject(CMyObject* object) {
    if (!object) return;
    if (object == ::GetCurrentObject()) ::SetCurrentObject(nullptr);
    delete object;
}

void CVestrelApp::AddToRecentFileList(const std::string& path) {
    if (m_mainFrame) m_mainFrame->AddToRecentFileList(path);
}

std::string CVestrelApp::GetPathOfProject() const { return ReadProgramValue("PathOfProject"); }
void CVestrelApp::SetPathOfProject(const std::string& folder) { WriteProgramValue("PathOfProject", folder); }
void CVestrelApp::SetNameOfDatum(const std::string& name) { WriteProgramValue("NameOfDatum", name); }
void CVestrelApp::SetPathOfDatumIni(const std::string& folder) { WriteProgramValue("PathOfDatumIni", folder); }
