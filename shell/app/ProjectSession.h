// The one open project of the program: its document and file path, and the
// rules for opening, creating, saving and closing it. It shows no window:
// the question whether to save a modified project is asked through the
// callback the caller gives, so tests answer it directly.
#pragma once

#include <functional>
#include <memory>
#include <string>

class AntennaHeightRule;
class CDatumLib;
class CProjectTemplate;
class CVestrelDoc;
class DocumentListener;

class CProjectSession {
public:
    enum class SaveAnswer { Save, Discard, Cancel };
    // Asked with the project's name when the open project is modified.
    using AskSave = std::function<SaveAnswer(const std::string& projectName)>;

    enum class OpenResult {
        Opened,
        Kept,        // the user cancelled, or the modified project could not be saved
        Unreadable,  // the file is missing, damaged or refused; the open project stays
    };

    CProjectSession();
    ~CProjectSession();
    CProjectSession(const CProjectSession&) = delete;
    CProjectSession& operator=(const CProjectSession&) = delete;

    // The windows that show the document; given to every document opened.
    void SetListener(DocumentListener* listener) { m_listener = listener; }
    // The program-wide libraries every document opened is given (not owned).
    void SetLibraries(CProjectTemplate* templates, CDatumLib* datums, const AntennaHeightRule* antennas) {
        m_templates = templates;
        m_datums = datums;
        m_antennas = antennas;
    }

    // Runs over and over while the user-interface thread waits for a
    // document's worker: it handles the worker's messages (given to every
    // document opened).
    void SetWaitHandler(std::function<void()> handler);
    // Called on a worker's thread when it hands results over to the
    // project: the window schedules the document's TakeHandOvers on its
    // event loop (given to every document opened).
    void SetHandOverWakeUp(std::function<void()> wakeUp);

    CVestrelDoc* Document() const { return m_doc.get(); }
    // Stops the open project's workers and waits for them (their messages
    // handled meanwhile); the project stays open and consistent.
    void StopWork();
    const std::string& Path() const { return m_path; }

    // Closes the open project; its workers are stopped first (the import
    // keeps what it has loaded). A modified one is offered for saving first:
    // Cancel, or a save that fails, keeps it open and returns false.
    // `beforeClose` runs once the user has let the project go and before
    // the document frees its objects: the windows that show them close there.
    bool Close(const AskSave& ask, const std::function<void()>& beforeClose = {});

    // Reads the project file, applies the project's template and makes it
    // the open project. The open project
    // is offered for saving first (as Close); the file is read before the
    // open project goes, so a file that cannot be read leaves it open.
    OpenResult Open(const std::string& path, const AskSave& ask);

    // Creates an empty project saved at the path (".vtj" in an existing
    // folder) and makes it the open project; the open project is offered
    // for saving first. Kept or Unreadable (not writable) as Open.
    OpenResult Create(const std::string& path, const AskSave& ask);

    // Saves the open project to its path, or to a new path that becomes
    // its path; false when none is open or the file could not be written.
    bool Save();
    bool SaveAs(const std::string& path);

private:
    bool OfferSave(const AskSave& ask);
    std::unique_ptr<CVestrelDoc> MakeDocument() const;
    // An opened project's times, angles and leap seconds are those of its
    // own template, not of the template applied last in this program.
    void ApplyOwnTemplate(CVestrelDoc& doc) const;
    // Takes the document over as the open project at that path.
    void Adopt(std::unique_ptr<CVestrelDoc> doc, const std::string& path);
    // A document under construction resets the process-wide project folder:
    // the open project's is put back when the new one is given up.
    void RestoreOpenProjectState();

    std::unique_ptr<CVestrelDoc> m_doc;
    std::string m_path;
    DocumentListener* m_listener = nullptr;
    CProjectTemplate* m_templates = nullptr;
    CDatumLib* m_datums = nullptr;
    const AntennaHeightRule* m_antennas = nullptr;
    std::function<void()> m_waitHandler;
    std::function<void()> m_handOverWakeUp;
};

// The folder of a path with its trailing separator; "" for a bare name.
std::string FolderOfPath(const std::string& path);
