#include "shell/app/ProjectSession.h"

#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"

#include <filesystem>

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CProjectSession::CProjectSession() = default;

CProjectSession::~CProjectSession() {
    if (!m_doc) return;
    m_doc->FinishWorkers(true);
    m_doc->SetListener(nullptr);
}

void CProjectSession::SetWaitHandler(std::function<void()> handler) {
    m_waitHandler = std::move(handler);
    if (m_doc) m_doc->SetWaitHandler(m_waitHandler);
}

void CProjectSession::SetHandOverWakeUp(std::function<void()> wakeUp) {
    m_handOverWakeUp = std::move(wakeUp);
    if (m_doc) m_doc->SetHandOverWakeUp(m_handOverWakeUp);
}

void CProjectSession::StopWork() {
    if (m_doc) m_doc->FinishWorkers(true);
}

bool CProjectSession::OfferSave(const AskSave& ask) {
    if (!m_doc) return true;
    // The question and the save come once the workers have ended: the file
    // then holds every object their finished part made, and nothing half made.
    m_doc->FinishWorkers(true);
    if (!m_doc->IsModified()) return true;
    switch (ask ? ask(m_doc->GetProjectName()) : SaveAnswer::Cancel) {
        case SaveAnswer::Discard: return true;
        case SaveAnswer::Save: return Save();
        case SaveAnswer::Cancel: break;
    }
    return false;
}

bool CProjectSession::Close(const AskSave& ask, const std::function<void()>& beforeClose) {
    if (!m_doc) return true;
    if (!OfferSave(ask)) return false;
    // The views go first: they still hold the document's objects.
    if (m_listener) m_listener->OnCurrentObjectCleared(*m_doc);
    if (beforeClose) beforeClose();
    m_doc->OnCloseDocument();
    m_doc->SetListener(nullptr);
    m_doc.reset();
    m_path.clear();
    SetProjectFolder("");
    CloseProjectLog();
    return true;
}

std::unique_ptr<CVestrelDoc> CProjectSession::MakeDocument() const {
    auto doc = std::make_unique<CVestrelDoc>();
    doc->SetLibraries(m_templates, m_datums, m_antennas);
    doc->SetWaitHandler(m_waitHandler);
    doc->SetHandOverWakeUp(m_handOverWakeUp);
    // Its lines reach the output pane while it opens; the windows treat it
    // as the project only once it is adopted.
    doc->SetListener(m_listener);
    return doc;
}

void CProjectSession::RestoreOpenProjectState() {
    SetProjectFolder(m_doc ? FolderOfPath(m_path) : std::string());
}

void CProjectSession::Adopt(std::unique_ptr<CVestrelDoc> doc, const std::string& path) {
    if (m_doc) {
        // The project given up closes as a closed one does: its views hear
        // that it closes and let go of its objects before they go.
        m_doc->OnCloseDocument();
        m_doc->SetListener(nullptr);
        m_doc.reset();
    }
    CloseProjectLog();
    m_doc = std::move(doc);
    m_path = path;
    SetProjectFolder(FolderOfPath(path));
    m_doc->SetListener(m_listener);
}

void CProjectSession::ApplyOwnTemplate(CVestrelDoc& doc) const {
    // Before the document is adopted: the views of the project open until
    // now must not hear its updates.
    if (m_templates && m_datums && doc.GetConfig())
        doc.ApplyOwnTemplateOnOpen(*m_templates, *m_datums);
}

CProjectSession::OpenResult CProjectSession::Open(const std::string& path, const AskSave& ask) {
    if (!OfferSave(ask)) return OpenResult::Kept;
    // The document reads the file before the open project goes.
    std::unique_ptr<CVestrelDoc> doc = MakeDocument();
    if (!doc->OnOpenDocument(path)) {
        doc->SetListener(nullptr);
        doc.reset();
        RestoreOpenProjectState();
        return OpenResult::Unreadable;
    }
    ApplyOwnTemplate(*doc);
    doc->SetModifiedFlag(false);
    Adopt(std::move(doc), path);
    return OpenResult::Opened;
}

CProjectSession::OpenResult CProjectSession::Create(const std::string& path, const AskSave& ask) {
    if (!OfferSave(ask)) return OpenResult::Kept;
    std::unique_ptr<CVestrelDoc> doc = MakeDocument();
    if (!doc->OnOpenDocument(path, true)) {
        doc->SetListener(nullptr);
        doc.reset();
        RestoreOpenProjectState();
        return OpenResult::Unreadable;
    }
    Adopt(std::move(doc), path);
    return OpenResult::Opened;
}

bool CProjectSession::Save() {
    if (!m_doc || m_path.empty()) return false;
    if (!m_doc->OnSaveDocument(m_path)) return false;
    m_doc->SetModifiedFlag(false);
    return true;
}

bool CProjectSession::SaveAs(const std::string& path) {
    if (!m_doc) return false;
    if (!m_doc->OnSaveDocument(path)) {
        RestoreOpenProjectState();
        return false;
    }
    m_doc->SetModifiedFlag(false);
    m_path = path;
    CloseProjectLog();
    SetProjectFolder(FolderOfPath(path));
    return true;
}
