#include <filesystem>

#include "core/MessageBox.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Vector.h"
#include "reports/AdjustmentReport.h"
#include "reports/BaselineReport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSelectVectorText = "请先选择基线.";

// Empty without an open project folder: no report is written then, rather
// than one beside wherever the program was started.
std::string ReportFolder(const char* sub) {
    const std::string project = GetProjectFolder();
    if (project.empty()) return {};
    // The project folder tree is made with the project; a report folder
    // removed since is made again rather than failing the report.
    const fs::path folder = fs::path(project) / "Report" / sub;
    std::error_code error;
    fs::create_directories(folder, error);
    return folder.string();
}

std::string StyleFile(const std::string& programFolder) {
    return (fs::path(programFolder) / "ReportStyle.dat").string();
}

}  // namespace

bool CVestrelDoc::OnAdjustmentReport(const std::string& programFolder) {
    const std::string folder = ReportFolder("Adjustment");
    if (folder.empty()) return false;
    CAdjustmentReport report(this);
    return report.Write(folder, StyleFile(programFolder),
                        [this](const std::string& page) {
                            if (m_listener) m_listener->ShowReport(page);
                        });
}

bool CVestrelDoc::ShowFocusedVectorReport(int listKind, const std::string& programFolder) {
    const int row = m_listener ? m_listener->GetFocusedRow(listKind) : -1;
    if (row < 0) {
        ShowMessageBox(kSelectVectorText, 0, false, false);
        return false;
    }
    CVector* vector = GetVector(row);
    const std::string folder = ReportFolder("Static Baseline");
    if (!vector || folder.empty()) return false;
    CBaselineReport report(this);
    return report.Write(folder, StyleFile(programFolder), *vector,
                        [this](const std::string& page) {
                            if (m_listener) m_listener->ShowReport(page);
                        });
}
