// What the tool dialogs share: text conversion, a message queue that the
// workers send to and the dialog's own thread drains, the processing
// settings of the project as the observation files' solver runs take them,
// and the opening of a report folder.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>
#include <wx/window.h>

#include "obsio/ObsFileServices.h"
#include "platform/MessageTarget.h"

class CVestrelDoc;

namespace tools_ui {

inline wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
inline std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Messages of a worker reach the handler on the window's thread; a worker's
// Send waits until the handler ran there.
std::unique_ptr<platform::QueuedMessageTarget> MakeWindowTarget(wxWindow* window, platform::MessageHandler handler);

// The project's processing settings for the solver runs of a file.
class DocumentSolveSettings final : public SolveSettings {
public:
    explicit DocumentSolveSettings(const CVestrelDoc& doc) : m_doc(doc) {}
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override;

private:
    const CVestrelDoc& m_doc;
};

// Opens the folder in the desktop's file manager when it is a folder (the
// opener gets the path as one argument); false with the reason otherwise.
bool OpenFolder(const std::string& folder, std::string* error = nullptr);

// A report folder of the project ("Report/<sub>/"), made when missing; empty
// without a project.
std::string ProjectReportFolder(const std::string& sub);

}  // namespace tools_ui
