/*
 * Holds what the two dialogs know and decide, apart from any window. The cut state checks the
 * typed piece count and whether a cut may start. The ephemeris editor works on its own copy of the
 * navigation file names, and the observation file sees the edited rows only when Accept succeeds.
 */
#include "obsio/ObsFileDialogs.h"

#include <filesystem>

#include "core/MessageBox.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileCut.h"
#include "platform/Text.h"

std::string CFileCutState::CheckPieces(const std::string& text, int& value) {
    const std::string trimmed = platform::Trim(text);
    size_t used = 0;
    int parsed = 0;
    try {
        parsed = std::stoi(trimmed, &used);
    } catch (const std::exception&) {
        return kCutPiecesRangeText;
    }
    // Comparing the used length refuses trailing characters: "12abc" parses as 12 but uses 2 of 5.
    // The output is written only after all checks pass.
    if (used != trimmed.size() || parsed < kMinPieces || parsed > kMaxPieces) return kCutPiecesRangeText;
    value = parsed;
    return {};
}

void CFileCutState::FileChosen(const std::string& path) {
    if (!path.empty()) {
        inputPath = path;
        fileType = CutFileTypeForPath(path);
    }
    status = kCutFileReadyText;
}

CFileCutState::StartCheck CFileCutState::CheckStart() const {
    // One piece is a valid entry in CheckPieces but leaves nothing to cut.
    if (pieces <= 1) return StartCheck::Nothing;
    if (inputPath.empty()) return StartCheck::NoFile;
    return StartCheck::Start;
}

CEphemerisEditor::CEphemerisEditor(CObsFile* file) : m_file(file) {
    if (!file) return;
    std::string name;
    for (bool more = file->GetFirstNavFileName(&name); more; more = file->GetNextNavFileName(&name))
        m_rows.push_back(name);
    global = file->GetGlobalEphemerisFlag() != 0;
}

std::string CEphemerisEditor::StartFolder() const {
    if (m_rows.empty()) return {};
    return std::filesystem::path(m_rows.front()).parent_path().string();
}

void CEphemerisEditor::Add(const std::string& path) {
    if (path.empty()) return;
    m_rows.push_back(path);
    m_changed = true;
}

void CEphemerisEditor::DeleteLastSelected(const std::vector<int>& selectedRows) {
    int last = -1;
    for (int row : selectedRows)
        if (row >= 0 && row < static_cast<int>(m_rows.size())) last = std::max(last, row);
    if (last >= 0) m_rows.erase(m_rows.begin() + last);
    m_changed = true;
}

void CEphemerisEditor::SetGlobal(bool on) {
    global = on;
    m_changed = true;
}

bool CEphemerisEditor::Accept() {
    // An untouched list is accepted even when empty; the message is for a list emptied by editing.
    if (!m_changed) return true;
    if (m_rows.empty()) {
        ShowMessageBox(kMissingEphemerisText, 0, false, false);
        return false;
    }
    if (!m_file) return true;
    // The names keep their case: a Linux file system tells them apart.
    m_file->ClearNavigationFiles();
    for (const std::string& row : m_rows) m_file->AddNavigationFile(row);
    return true;
}
