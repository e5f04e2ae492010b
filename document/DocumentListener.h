// How the project document tells the windows that show it what changed.
// The document is headless: the main frame implements this and installs
// itself; without a listener (tests, batch runs) the calls go nowhere.
#pragma once

#include <string>

class CMyObject;
class CVestrelDoc;

class DocumentListener {
public:
    virtual ~DocumentListener() = default;

    // Every view of the document is told the hint (DocumentHints.h) with
    // the object it concerns, or null.
    virtual void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) = 0;
    // The document became the active project: the main frame rebuilds its panes.
    virtual void OnActiveProject(CVestrelDoc& doc) = 0;
    // The document's objects are going away: nothing may stay selected.
    virtual void OnCurrentObjectCleared(CVestrelDoc& doc) = 0;
    // A station name is taken: the user confirms or edits the proposed
    // name (the prompt says which file and name). False when declined.
    virtual bool ConfirmStationName(const std::string& prompt, std::string& name) = 0;
};
