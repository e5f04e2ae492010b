// The loop-closure list: the loops the document's last search found, of
// the kinds the loop settings show, with the commands to search, clear,
// change the settings and write the report.
#pragma once

#include <functional>

#include "shell/views/LoopSettings.h"
#include "shell/views/RowView.h"

namespace views {

namespace cmd {
inline constexpr int kSearchLoops = 32830;
inline constexpr int kClearLoops = 32832;
inline constexpr int kLoopSettings = 32906;
inline constexpr int kLoopReport = 33024;
}  // namespace cmd

// Shown when the loop report is asked for without any loop.
inline constexpr const char* kNoLoopsText = "错误. 闭合环总数目:0.";

class CycleView final : public RowView {
public:
    // Shows the settings to the user; true on OK (the settings then hold
    // the user's values).
    using SettingsEditor = std::function<bool(LoopSettings&)>;

    CycleView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::Loops, doc, list, bus, host) {}
    void SetSettingsEditor(SettingsEditor editor) { m_editSettings = std::move(editor); }

    int GetObjectCount() const override;
    std::string GetTitleText() const override { return "闭合环"; }
    void EditFocusedObject() override {}
    std::vector<platform::ListColumn> Columns() const override;
    CMyObject* ObjectAt(int index) const override;
    // Rows of the shown kinds only, numbered one after another.
    void FillRows(bool update) override;
    bool RunCommand(int id) override;
    bool IsCommandEnabled(int id) const override;

protected:
    void ApplyEffect(ViewEffect effect, CMyObject* object) override;

private:
    void EditSettings();
    SettingsEditor m_editSettings;
};

}  // namespace views
