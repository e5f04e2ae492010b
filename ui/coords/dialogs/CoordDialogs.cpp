/*
 * Moves a coordinate-system record between the hosting dialogs and the component model. Initialise
 * hands a record in, and Ok takes it back once editing has ended without a fault. Ok and Cancel
 * both reload the library, but a refused Ok returns before that. An open project then takes its
 * system through its template.
 */
#include "ui/coords/dialogs/CoordDialogs.h"

#include "document/DatumLib.h"
#include "document/DocumentHints.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"

void CConvertDlgModel::Initialise(CDatumManagerModel& component) const {
    if (m_projectDatum) component.SetDatum(*m_projectDatum);
}

bool LayoutConvertDlg(int clientWidth, int clientHeight, ConvertDlgLayout& layout) {
    if (clientWidth < kConvertDlgMinWidth || clientHeight < kConvertDlgMinHeight) return false;
    constexpr int kMargin = 10;
    // At 800 × 600 a button 80 wide lands at x = 710, and the component takes 690 × 580, ending at
    // 700.
    for (DialogRect& button : layout.buttons) button.x = clientWidth - kMargin - button.width;
    layout.exit.x = clientWidth - kMargin - layout.exit.width;
    layout.exit.y = clientHeight - kMargin - layout.exit.height;
    layout.component = {kMargin, kMargin, clientWidth - 110, clientHeight - 20};
    return true;
}

void CDatumManageModel::Initialise(CDatumManagerModel& component) {
    TORVIN_DATUM query;
    query.name = m_name;
    // The record goes in first because the component's Initialise selects by its name.
    if (m_library.GetDatum(query, m_datum)) component.SetDatum(m_datum);
    component.Initialise();
}

std::string CDatumManageModel::Ok(CDatumManagerModel& component) {
    if (std::string fault = component.EndEditing(); !fault.empty()) return fault;
    m_datum = component.Datum();
    m_library.Reload();
    return {};
}

void CDatumManageModel::Cancel() { m_library.Reload(); }

std::string ManagerPresetName(const CVestrelDoc* doc, CProjectTemplate& templates) {
    if (!doc || !doc->GetConfig()) return {};
    if (!templates.Select(doc->GetConfig()->GetTemplateName())) return {};
    return templates.GetDatumName();
}

bool ApplyManagedCoordSystem(CVestrelDoc& doc, CProjectTemplate& templates, CDatumLib& datums) {
    if (!doc.GetConfig()) return false;
    if (!doc.ApplyProjectTemplate(doc.GetConfig()->GetTemplateName(), templates, datums)) return false;
    // Views are told last, when the new system is in place.
    doc.UpdateAllViews(kHintNamesChanged);
    return true;
}
