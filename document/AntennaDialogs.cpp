/*
 * Holds the state and decisions behind the antenna editor, chooser and manager. An editor is
 * filled by SetData, its public fields are changed, Accept checks the name, and GetResult hands
 * back name and geometry alone. The manager keeps its own copy of the current model and passes
 * changes on to the library, which finds models by name. Listing names walks the library's single
 * cursor, so another walk in progress would lose its place.
 */
#include "document/AntennaDialogs.h"

#include "core/EnumTexts.h"
#include "core/MessageBox.h"
#include "document/AntennaLib.h"
#include "document/AntexReader.h"
#include "document/LibraryFiles.h"
#include "platform/Text.h"

// ---- editor ----

void CAntennaEditor::SetData(bool editMode, const CAntenna& antenna) {
    m_editMode = editMode;
    // The whole model is kept because Rows needs the offsets and patterns, which the editable
    // fields do not hold.
    m_model = antenna;
    name = antenna.name;
    R0 = antenna.R0;
    h0 = antenna.h0;
    h1 = antenna.h1;
}

namespace {
// Zenith angles of the table's pattern columns; pattern value k is 5k degrees.
constexpr int kZenithColumns[] = {0, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85};
}  // namespace

std::vector<std::string> CAntennaEditor::Columns() {
    std::vector<std::string> columns = {"Freq", "E[mm]", "N[mm]", "H[mm]"};
    for (int angle : kZenithColumns) columns.push_back(platform::Format("%.1f°/[mm]", double(angle)));
    return columns;
}

std::vector<std::vector<std::string>> CAntennaEditor::Rows() const {
    std::vector<std::vector<std::string>> rows;
    const auto row = [](const char* band, const std::array<double, 3>& offset, const std::array<double, 20>& pattern) {
        // The model keeps north, east, up; the table shows east first.
        std::vector<std::string> cells = {band, platform::Format("%.2f", offset[1]),
                                          platform::Format("%.2f", offset[0]), platform::Format("%.2f", offset[2])};
        // Pattern values stand 5 degrees apart, so 10 degrees picks entry 2 and 85 picks entry 17.
        // A new column angle must be a multiple of 5 and at most 90 to reach a used entry.
        for (int angle : kZenithColumns) cells.push_back(platform::Format("%.2f", pattern[size_t(angle / 5)]));
        return cells;
    };
    rows.push_back(row("L1", m_model.l1Offset, m_model.l1Pattern));
    rows.push_back(row("L2", m_model.l2Offset, m_model.l2Pattern));
    return rows;
}

bool CAntennaEditor::Accept() {
    // Trimming comes first so that a name of blanks alone is refused too.
    name = platform::Trim(name);
    if (!name.empty()) return true;
    ShowMessageBox(kEnterAntennaTypeText, 0, false, false);
    return false;
}

void CAntennaEditor::GetResult(CAntenna& out) const {
    out.name = name;
    out.R0 = R0;
    out.h0 = h0;
    out.h1 = h1;
}

// ---- chooser ----

void CAntennaChooser::SetData(const std::string& name, double height, int kind, const CAntennaLib* library) {
    m_name = name;
    m_height = height;
    m_kind = kind;
    m_library = library;
}

std::vector<std::string> CAntennaChooser::Names() const {
    std::vector<std::string> names;
    if (!m_library) return names;
    CAntennaLib& library = const_cast<CAntennaLib&>(*m_library);  // the walk moves its cursor only
    CAntenna antenna;
    for (bool more = library.GetFirst(antenna); more; more = library.GetNext(antenna)) names.push_back(antenna.name);
    return names;
}

// Compares only as many leading characters as m_name holds, ignoring case: "abc" picks "ABCD" if
// that stands before "ABC". An empty m_name therefore picks row 0 of a list that has entries.
int CAntennaChooser::SelectedRow() const {
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (platform::EqualsNoCase(std::string_view(names[i]).substr(0, m_name.size()), m_name))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> CAntennaChooser::KindNames() {
    return {GetAntennaHeightRefName(0), GetAntennaHeightRefName(1), GetAntennaHeightRefName(2)};
}

void CAntennaChooser::Accept(const std::string& typeText, int kind, double height) {
    m_name = typeText.empty() ? "Unknown" : typeText;
    m_kind = kind;
    m_height = height;
}

void CAntennaChooser::GetResult(std::string& name, double& height, int& kind) const {
    name = m_name;
    height = m_height;
    // m_kind itself stays as given, so Kind() can differ from the value handed out here.
    kind = NormalizeAntennaHeightRef(m_kind);
}

// ---- manager ----

CAntennaManager::CAntennaManager(CAntennaLib& library) : m_library(library) {}

std::vector<std::string> CAntennaManager::Refresh() {
    std::vector<std::string> names;
    CAntenna antenna;
    for (bool more = m_library.GetFirst(antenna); more; more = m_library.GetNext(antenna)) names.push_back(antenna.name);
    // An empty library leaves the old m_current in place, so m_hasCurrent has to be checked before
    // that copy is used.
    m_hasCurrent = !names.empty();
    if (m_hasCurrent) m_library.GetAntenna(names.front(), m_current);
    return names;
}

std::string CAntennaManager::R0Text() const { return m_hasCurrent ? platform::Format("%.4lf", m_current.R0) : ""; }
std::string CAntennaManager::H0Text() const { return m_hasCurrent ? platform::Format("%.4lf", m_current.h0) : ""; }
std::string CAntennaManager::H1Text() const { return m_hasCurrent ? platform::Format("%.4lf", m_current.h1) : ""; }

void CAntennaManager::Select(const std::string& name) {
    // An unknown name leaves the earlier selection current.
    if (m_library.GetAntenna(name, m_current)) m_hasCurrent = true;
}

CAntennaEditor CAntennaManager::NewModelEditor() const {
    CAntenna fresh;
    // A CAntenna starts out named "Unknown"; with the name cleared, Accept refuses until a type is
    // entered.
    fresh.name.clear();
    CAntennaEditor editor;
    editor.SetData(false, fresh);
    return editor;
}

CAntennaEditor CAntennaManager::CurrentModelEditor() const {
    CAntennaEditor editor;
    // Edit mode makes the name read-only, and Edit relies on that: the library looks up the model
    // to replace by this name.
    editor.SetData(true, m_current);
    return editor;
}

bool CAntennaManager::Add(const CAntennaEditor& editor) {
    CAntenna model;
    model.name.clear();
    editor.GetResult(model);
    if (m_library.Exists(model.name)) {
        // The question comes before any change, so an answer other than 1 leaves the library and
        // the current model as they were.
        if (ShowMessageBox(kOverwriteAntennaQuestion, 1, true, false) != 1) return false;
        m_current = model;
        m_hasCurrent = true;
        return m_library.UpdateAndSave(model);
    }
    // A new model is only added in memory and marks the library modified; the overwrite above asks
    // for a save at once.
    if (!m_library.Add(model)) return false;
    m_current = model;
    m_hasCurrent = true;
    return true;
}

bool CAntennaManager::Edit(const CAntennaEditor& editor) {
    if (!m_hasCurrent) return false;
    // Only name and geometry are filled in, so the offsets and patterns of m_current survive,
    // unlike in Add, which starts from a fresh model.
    editor.GetResult(m_current);
    return m_library.UpdateAndSave(m_current);
}

bool CAntennaManager::Delete() {
    if (!m_hasCurrent || ShowMessageBox(kDeleteQuestion, 1, true, false) != 1) return false;
    if (m_library.GetCount() <= 1) {
        ShowMessageBox(kLastAntennaText, 1, false, false);
        return false;
    }
    if (!m_library.Remove(m_current.name)) return false;
    // m_current still holds the removed model here; Refresh makes the first remaining one current.
    Refresh();
    return true;
}

int CAntennaManager::Import(const std::string& path) {
    AntexReader reader(path);
    int added = 0;
    std::string refused;
    for (const CAntenna& model : reader.Models()) {
        // Add refuses a known name, so an import does not overwrite existing geometry, and a name
        // repeated within the file is refused the second time. Three models of which one is known
        // give the counts 3 and 2.
        if (m_library.Add(model))
            ++added;
        else
            refused += model.name + "\r\n";
    }
    Refresh();
    m_summary = platform::Format(kAntexImportSummary, static_cast<int>(reader.Models().size()), added) + refused +
                reader.LackingText();
    if (!reader.Refusal().empty()) m_summary = UnreadLibraryText(path, reader.Refusal()) + "\r\n" + m_summary;
    ShowMessageBox(m_summary, 0, false, false);
    return added;
}
