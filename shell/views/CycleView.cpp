/*
 * Lists the document's loops and runs the loop commands. Rows are filtered by the loop kinds
 * switched on in the project configuration, while searching, clearing and reporting are left to
 * the document. Both the document and its configuration may be absent: the list then gets no rows
 * and the loop commands fall through to RowView. A settings change is written to the configuration
 * first, then this list is refilled and the other views are told.
 */
#include "shell/views/CycleView.h"

#include "document/DocumentHints.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "processing/Cycle.h"

namespace views {

namespace {

// A type that is neither synchronous nor asynchronous follows the repeated-baseline switch.
bool IsShown(const CCycle& cycle, const CVestrelConfig& config) {
    switch (cycle.GetLoopType()) {
    case kLoopSynchronous: return config.m_syncLoops != 0;
    case kLoopAsynchronous: return config.m_asyncLoops != 0;
    default: return config.m_repeatedBaselines != 0;
    }
}

}  // namespace

// Counts hidden kinds too, so the number can exceed the rows on display.
int CycleView::GetObjectCount() const { return m_doc ? m_doc->GetCycleCount() : 0; }
CMyObject* CycleView::ObjectAt(int index) const { return m_doc ? m_doc->GetCycle(index) : nullptr; }

std::vector<platform::ListColumn> CycleView::Columns() const {
    using A = platform::ColumnAlign;
    return {{"闭合环", 250, A::Left},      {"类型", 100, A::Left},        {"状态", 80, A::Left},
            {"环总长(m)", 100, A::Right},  {"X闭合差(m)", 100, A::Right}, {"Y闭合差(m)", 100, A::Right},
            {"Z闭合差(m)", 100, A::Right}, {"相对误差(ppm)", 120, A::Right}};
}

// The row number advances only for a loop that is shown, which leaves no gaps: of three loops with
// the second hidden, loops 0 and 2 take rows 0 and 1.
void CycleView::FillRows(bool update) {
    const CVestrelConfig* config = m_doc ? m_doc->GetConfig() : nullptr;
    if (!config) return;
    int row = 0;
    for (int i = 0; i < GetObjectCount(); ++i) {
        CCycle* cycle = m_doc->GetCycle(i);
        if (cycle && IsShown(*cycle, *config)) cycle->FillListRow(m_doc, row++, &m_list, update);
    }
}

void CycleView::ApplyEffect(ViewEffect effect, CMyObject* object) {
    if (effect == ViewEffect::SearchLoopsRefill) {
        // The network changed: its loops are searched again (the search's
        // own hint refills the list), then the rows are written once more.
        m_list.DeleteAllRows();
        if (m_doc) m_doc->SearchAllLoops();
        FillRows(false);
        return;
    }
    RowView::ApplyEffect(effect, object);
}

bool CycleView::IsCommandEnabled(int id) const {
    switch (id) {
    case cmd::kSearchLoops:
    case cmd::kClearLoops:
    case cmd::kLoopSettings:
    case cmd::kLoopReport: return m_doc && m_doc->GetConfig();
    default: return RowView::IsCommandEnabled(id);
    }
}

bool CycleView::RunCommand(int id) {
    // Past this check the document and its configuration exist, which the cases below and
    // EditSettings rely on without testing again.
    if (!m_doc || !m_doc->GetConfig()) return RowView::RunCommand(id);
    switch (id) {
    case cmd::kSearchLoops: m_doc->SearchAllLoops(); return true;
    case cmd::kClearLoops: m_doc->ClearLoops(); return true;
    case cmd::kLoopSettings: EditSettings(); return true;
    case cmd::kLoopReport:
        if (m_doc->GetCycleCount() > 0)
            m_doc->ShowClosureReport();
        else
            ShowMessage(kNoLoopsText, 2);
        return true;
    default: return RowView::RunCommand(id);
    }
}

void CycleView::EditSettings() {
    LoopSettings settings = LoopSettings::From(*m_doc->GetConfig());
    // The editor works on a copy, so a cancel leaves the configuration untouched. Without an
    // editor set the command does nothing; calling an empty std::function would throw.
    if (!m_editSettings || !m_editSettings(settings)) return;
    settings.ApplyTo(*m_doc->GetConfig());
    // The settings are part of the project file: a change not marked would
    // be lost on closing without the save question.
    m_doc->SetModifiedFlag();
    // The new values must be in the configuration by now, since FillRows reads the shown kinds
    // from there. No new search is started here.
    Refill();
    Broadcast(hint::kLoopsChanged, nullptr);
}

}  // namespace views
