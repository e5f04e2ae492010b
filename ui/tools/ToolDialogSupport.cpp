/*
 * Helpers for tool dialogs that hand worker messages to a window's thread, fill solver settings
 * from the document, and create or open report folders.
 */
#include "ui/tools/ToolDialogSupport.h"

#include <filesystem>
#include <system_error>

#include "controls/UiThread.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "platform/Programs.h"

namespace fs = std::filesystem;

namespace tools_ui {

std::unique_ptr<platform::QueuedMessageTarget> MakeWindowTarget(wxWindow* window, platform::MessageHandler handler) {
    auto target = std::make_unique<platform::QueuedMessageTarget>(std::move(handler));
    platform::QueuedMessageTarget* raw = target.get();
    // The wake-up is set after construction because it needs the target's own address; returning
    // the unique_ptr moves only ownership, so raw still points at the same object.
    target->SetWakeUp([window, raw] { CallAfterPromptly(*window, [raw] { raw->ProcessPending(); }); });
    return target;
}

void DocumentSolveSettings::FillSolveInfo(tagSOLVEINFO* info, int kind) const {
    // Only kind 1 passes true; without a config, info keeps what the caller put there.
    if (const CBlProcessConfig* config = m_doc.GetBlProcessConfig()) config->FillSolveInfo(*info, kind == 1);
}

bool OpenFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "不是文件夹: " + folder;
        return false;
    }
    const platform::ProgramRun run = platform::OpenWithDefaultApp(folder);
    if (!run.started && error) *error = run.error;
    return run.started;
}

std::string ProjectReportFolder(const std::string& sub) {
    const std::string project = GetProjectFolder();
    if (project.empty()) return {};
    // Keep sub relative: "/p" and "a" give "/p/Report/a/", but an absolute sub would replace the
    // project part.
    const fs::path folder = fs::path(project) / "Report" / sub;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder.string() + "/";
}

}  // namespace tools_ui
