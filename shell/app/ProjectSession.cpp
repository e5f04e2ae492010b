#include "shell/app/ProjectSession.h"

#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"

#include <filesystem>

namespace {

// The name the project goes by: the file name without its extension.
std::string ProjectNameOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CProjectSession::CProjectSession() = default;

CProjectSession::~CProjectSession() {
    if (m_doc) m_doc->SetListener(nullptr);
}

bool CProjectSession::OfferSave(const AskSave& ask) {
    if (!m_doc || !m_doc->IsModified()) return true;
    switch (ask ? ask(m_doc->GetProjectName()) : SaveAnswer::Cancel) {
        case SaveAnswer::Discard: return true;
        case SaveAnswer::Save: return Save();
        case SaveAnswer::Cancel: break;
    }
    return false;
}

bool CProjectSession::Close(const AskSave& ask) {
    if (!m_doc) return true;
    if (!OfferSave(ask)) return false;
    // The views go first: they still hold the document's objects.
    if (m_listener) m_listener->OnCurrentObjectCleared(*m_doc);
    m_doc.reset();
    m_path.clear();
    SetProjectFolder("");
    CloseProjectLog();
    return true;
}

void CProjectSession::RestoreOpenProjectState() {
    SetProjectFolder(m_doc ? FolderOfPath(m_path) : std::string());
}

void CProjectSession::Adopt(std::unique_ptr<CVestrelDoc> doc, const std::string& path) {
    if (m_doc && m_listener) m_listener->OnCurrentObjectCleared(*m_doc);
    m_doc.reset();
    CloseProjectLog();
    m_doc = std::move(doc);
    m_path = path;
    const std::string folder = FolderOfPath(path);
    SetProjectFolder(folder);
    m_doc->SetProjectName(ProjectNameOf(path));
    m_doc->SetLogPath(folder + ProjectNameOf(path) + ".log");
    m_doc->SetListener(m_listener);
}

CProjectSession::OpenResult CProjectSession::Open(const std::string& path, const AskSave& ask) {
    if (!OfferSave(ask)) return OpenResult::Kept;
    auto doc = std::make_unique<CVestrelDoc>();
    if (!doc->OpenProjectFile(path)) {
        doc.reset();
        RestoreOpenProjectState();
        return OpenResult::Unreadable;
    }
    doc->SetModifiedFlag(false);
    Adopt(std::move(doc), path);
    return OpenResult::Opened;
}

CProjectSession::OpenResult CProjectSession::Create(const std::string& path, const AskSave& ask) {
    if (!OfferSave(ask)) return OpenResult::Kept;
    auto doc = std::make_unique<CVestrelDoc>();
    doc->CreateEmptyContents();
    if (!doc->SaveProjectFile(path)) {
        doc.reset();
        RestoreOpenProjectState();
        return OpenResult::Unreadable;
    }
    Adopt(std::move(doc), path);
    return OpenResult::Opened;
}

bool CProjectSession::Save() {
    if (!m_doc || m_path.empty()) return false;
    return m_doc->SaveProjectFile(m_path);
}

bool CProjectSession::SaveAs(const std::string& path) {
    if (!m_doc || !m_doc->SaveProjectFile(path)) return false;
    m_path = path;
    SetProjectFolder(FolderOfPath(path));
    CloseProjectLog();
    m_doc->SetProjectName(ProjectNameOf(path));
    m_doc->SetLogPath(FolderOfPath(path) + ProjectNameOf(path) + ".log");
    return true;
}
